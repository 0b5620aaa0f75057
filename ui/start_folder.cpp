/*
 * Settles the start folder by precedence; the disk is consulted only when no argument names one.
 */
#include "start_folder.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {

namespace {

// Both name one existing folder, links resolved.
bool SameFolder(const QString& a, const QString& b) {
  const QString canonical = QFileInfo(a).canonicalFilePath();
  // A missing path has an empty canonical form, so two missing folders never match.
  return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

StartFolder ChooseStartFolder(const QStringList& arguments, const QString& programFolder,
                              const QString& installedBinFolder, const QString& workingDirectory) {
  // From /srv/work, "../data" becomes /srv/data; an absolute argument ignores the working
  // directory.
  if (!arguments.isEmpty())
    return {QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(arguments.constFirst())), true};
  if (SameFolder(programFolder, installedBinFolder)) return {workingDirectory, false};
  return {programFolder, false};
}

}  // namespace quorvel
