#include "BenchStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Paths::Environment benchEnvironment(const QTemporaryDir &directory)
{
    return Paths::Environment{[&directory](const char *name) -> std::optional<QByteArray> {
                                  if (qstrcmp(name, Paths::DataDirectoryVariable) == 0)
                                      return directory.path().toUtf8() + "/data";
                                  return std::nullopt;
                              },
                              [] { return QStringLiteral("/nonexistent"); }};
}

BenchStore::BenchStore()
    : scheduler(clock),
      host(scheduler),
      paths(BundleInfo(), benchEnvironment(directory)),
      store(host.platform(), clock, scheduler, paths, BundleInfo())
{
}

quint16 freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}
