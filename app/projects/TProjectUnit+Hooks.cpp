// What the editor window and its panes ask of a project, and the front
// window's project; the program's wiring installs these at start-up.
#include "CFPascal.h"
#include "MacMemory.h"
#include "TApplicationUnit.h"
#include "TBatchFindUnit.h"
#include "TEditorTabsUnit.h"
#include "TFileInfoUnit.h"
#include "TProjectDocumentUnit.h"
#include "TProjectUnit.h"
#include "TWindowUnit.h"

// Reads the project pointer that an editor or project window carries as a window property. The
// result starts as nullptr, so a window wrapper without its Carbon window, or a window whose
// property call fills nothing, yields no project.
void* GetWindowProject(TWindow* window) {
  if (window == nullptr || window->window == nullptr) return nullptr;
  void* project = nullptr;
  TWindowGetProperty(kEditorWindowProjectTag, project, window->window);
  return project;
}

// The front editor window is asked first and the front project window second; the first of them
// that carries a project wins, and nullptr comes back when neither does.
TProject* ActiveEditorProject() {
  for (SInt16 kind : {SInt16(kEditorWindowKind), SInt16(kProjectWindowKind)}) {
    if (void* project = GetWindowProject(TApplicationGetFrontWindowOfKind(kind)))
      return static_cast<TProject*>(project);
  }
  return nullptr;
}

// Builds an array of NewPtr blocks, each holding one FSRef, for the rows of the Sources group. A
// null project gives nullptr; a project without a Sources group gives an empty array. Container
// and folder rows are skipped, and so are rows whose file cannot be resolved.
CFArrayRef CopyProjectSearchFiles(TProject* project) {
  if (project == nullptr) return nullptr;
  CFMutableArrayRef files = CFArrayCreatePascal();
  if (TProjectGroup* sources = project->FindGroupByType(kProjectSourceType)) {
    // Each row's own file: rows of one name are different files.
    const std::map<std::string, int> counts = project->CountRowNames();
    // ResolveRow reads the name counts through this pointer; it is cleared after the walk so that
    // nothing points at the local map once it is gone.
    project->rowNameCounts = &counts;
    for (NodeInfoPtr node : sources->Items()) {
      FSRef file;
      if (node->CONTAINER || node->DATATYPE == kProjectFolderType || !project->ResolveRow(node, file)) continue;
      Ptr block = NewPtr(sizeof file);
      // When an allocation fails, the walk stops and the files gathered so far are returned.
      if (block == nullptr) break;
      BlockMoveData(&file, block, sizeof file);
      CFArrayAppendValue(files, block);
    }
    project->rowNameCounts = nullptr;
  }
  return files;
}

TPreferenceHandler* ProjectHookPreferences(TProject* project) {
  return project ? project->projectPreferences : nullptr;
}

Boolean ProjectHookBundle(TProject* project, FSRef& bundle) {
  if (!project) return false;
  bundle = project->bundle;
  return true;
}

// A copy of the file's entry; nil when it holds nothing.
CFDictionaryRef ProjectHookCopyFileInfo(TProject* project, const FSRef& file, const Str63& name) {
  if (!project || !project->projectPreferences) return nullptr;
  // A valid FSRef to an existing file looks up the entry of that file; otherwise the entry is
  // found by the short name.
  TPreferenceHandlerDictionary* entry =
      FSValidFSRef(file) && FSRefExists(file) ? project->CopyFileInfoOf(file) : project->CopyFileInfo(name);
  CFDictionaryRef copy = nullptr;
  // An entry with no values gives nil rather than an empty copy, so callers can test the pointer
  // alone.
  if (entry->fValues && CFDictionaryGetCount(entry->fValues) > 0)
    copy = CFDictionaryCreateCopy(nullptr, entry->fValues);
  entry->Release();
  return copy;
}

Boolean ProjectHookSupportsFTP(TProject* project) { return project && project->SupportsFTP(); }

void ProjectHookSetDefaultFileInfo(TProject* project, const FSRef& file) {
  if (project && project->projectPreferences) SetDefaultFileInfo(file, project->projectPreferences);
}

void ProjectOpenFileInfo(TProject* project, const FSRef& file) {
  if (project != nullptr && project->projectPreferences != nullptr)
    OpenFileInfo(file, project->projectPreferences, project);
}

TSourceDocument* ProjectHookMakeDocument(TProject* project) { return NewProjectDocument(project); }

TFileSystem* ProjectHookFileSystem(TProject* project) { return project ? project->GetFileSystem() : nullptr; }

// The search files of the project of the front editor or project window, or nullptr when neither
// has one.
CFArrayRef CopyActiveProjectSearchFiles() { return CopyProjectSearchFiles(ActiveEditorProject()); }
