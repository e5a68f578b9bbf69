/*
 * Builds a store on a simulated host with its data inside a temporary directory. Members are
 * initialised in declaration order, so the store comes last, after everything it is given.
 */
#include "BenchStore.h"

Paths::Environment benchEnvironment(const QTemporaryDir &directory)
{
    return Paths::Environment{[&directory](const char *name) -> std::optional<QByteArray> {
                                  if (qstrcmp(name, Paths::DataDirectoryVariable) == 0)
                                      return directory.path().toUtf8() + "/data";
                                  // Every other variable reads as unset, whatever the real
                                  // environment holds.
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
