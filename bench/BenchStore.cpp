#include "BenchStore.h"

MivoPaths::Environment benchEnvironment(const QTemporaryDir &directory)
{
    return MivoPaths::Environment{[&directory](const char *name) -> std::optional<QByteArray> {
                                      if (qstrcmp(name, MivoPaths::DataDirectoryVariable) == 0)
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
