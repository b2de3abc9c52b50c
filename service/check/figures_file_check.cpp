/*
 * Reports in one line whether the figures file can be written and whether its name suits a node
 * exporter; each outcome returns as soon as its line is added.
 */
#include "service/check/figures_file_check.h"

#include <exception>

#include "integration/errors.h"
#include "service/metrics/figures_file.h"

namespace velquor {

void CheckFiguresFile(const std::string& folder, const CamposConfiguracao& settings, CheckReport& report) {
  const std::string item = "figures file";
  const std::string path = FiguresFilePath(folder, settings.ARQUIVO_METRICAS);
  if (path.empty()) {
    report.Ok(item, "none: ARQUIVO_METRICAS is empty");
    return;
  }
  try {
    CheckFiguresFileWritable(path);
  } catch (const std::exception& e) {
    // Caught here and not through CheckReport::Try, so that the line carries SystemLogText(e)
    // instead of e.what().
    report.Fail(item, SystemLogText(e));
    return;
  }
  // The node exporter's textfile collector reads no other names.
  if (!path.ends_with(".prom")) {
    report.Warn(item, path + ": writable, but a node exporter reads only files named *.prom");
    return;
  }
  report.Ok(item, path + ": writable");
}

}  // namespace velquor
