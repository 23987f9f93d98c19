/*
 * Finds which of the two host files, if either, a path denotes in a given folder. The path's
 * folder and name are compared first, then the identity of the file itself.
 */
#include "exchange/host_files.h"

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "os/os_platform.h"

namespace quevra {
namespace {

// False where either cannot be identified (a path of no file).
bool SameFile(const os::NativePath& a, const os::NativePath& b) {
  os::FileIdentity first, second;
  return !os::IdentifyFile(a, first).failed() && !os::IdentifyFile(b, second).failed() && first == second;
}

// An empty folder means the current directory, written "." so that it can be identified like a
// named one.
os::NativePath FolderOrHere(const os::NativePath& folder) { return folder.empty() ? os::AsciiPath(".") : folder; }

bool SameNameAnyCase(const os::NativePath& name, std::string_view ascii) {
  if (name.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Folds only A to Z: "A.TXT" equals "a.txt", but letters outside ASCII must match exactly.
    const auto Lower = [](auto c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (Lower(static_cast<unsigned long>(name[i])) != Lower(static_cast<unsigned long>(ascii[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string_view HostFileAt(const os::NativePath& path, const os::NativePath& folder) {
  os::NativePath pathFolder, name;
  os::SplitFolder(path, pathFolder, name);
  const bool inFolder = SameFile(FolderOrHere(pathFolder), FolderOrHere(folder));
  // The name test also matches a host file that does not exist yet, which has no identity to
  // compare; the identity test catches an existing one reached under another name.
  for (const std::string_view host : {kOutputFileName, kPointFileName})
    if ((inFolder && SameNameAnyCase(name, host)) || SameFile(path, os::Join(folder, os::AsciiPath(host))))
      return host;
  return {};
}

}  // namespace quevra
