/*
 * Keeps a project's tree in step with an editor document of one of its files. A change of modified
 * state marks or clears the file's row. A successful save flags the file for the next publish and
 * may ask the owning pane, through an installed hook, to upload it. Closing or releasing takes the
 * document out of the project's list. NewProjectDocument links the two; Release unlinks them and
 * sets project to nil, so later calls leave the project alone.
 */
#include "TProjectDocumentUnit.h"

#include <algorithm>

#include "ApplicationFramework.h"
#include "FileUploadUnit.h"
#include "PascalCarbonCommon.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "TTabsUnit.h"
#include "TWindowUnit.h"

Str63 TProjectDocument::ItemName() const {
  if (!FSValidFSRef(file)) return Str63();
  return ProjectItemNameFor(FSGetFullName(file));
}

void TProjectDocument::SetModifiedState(Boolean flag) {
  // Taken before the base call so the comparison below sees the state the document had before this
  // call.
  const Boolean was = modified;
  TSourceDocument::SetModifiedState(flag);
  // The row changes with the state only (finding it walks the tree).
  if (project && was != flag) project->SetFileEdited(file, ItemName(), flag);
}

namespace {

ProjectDocumentHooks gHooks{};

Str255 FileInfoText(TPreferenceHandlerDictionary* info, const char* key) {
  return info != nullptr ? info->GetStringValue(key) : Str255();
}

}  // namespace

// A nil argument resets every entry to nil, so each hook then does nothing.
void ProjectDocumentSetHooks(const ProjectDocumentHooks* hooks) { gHooks = hooks ? *hooks : ProjectDocumentHooks{}; }

const ProjectDocumentHooks& ProjectDocumentGetHooks() { return gHooks; }

SInt32 TProjectDocument::Save() {
  Boolean upload = false;
  if (modified && project != nullptr && AppPrefs != nullptr && AppPrefs->GetBooleanValue("GeneralUploadSaves")) {
    TPreferenceHandlerDictionary* info = project->CopyFileInfoOf(file);
    const Str255 projectMode =
        project->projectPreferences != nullptr ? project->projectPreferences->GetStringValue("ProjectMode") : Str255();
    // Decided before the save, while the document still counts as modified. The copied file info
    // is released at once, whether or not an upload follows.
    upload = UploadsOnSave(FileInfoText(info, "FileInfoPreviewMode"), projectMode);
    if (info != nullptr) info->Release();
  }
  const SInt32 status = TSourceDocument::Save();
  // A saved file is one the next Publish sends.
  if (status == noErr && project != nullptr) project->SetFileNeedsUpload(file, true);
  // The server gets the file as it now is on disk, and only when it got there.
  if (upload && status == noErr && !modified && gHooks.UploadFromPane) gHooks.UploadFromPane(owner);
  return status;
}

void TProjectDocument::SavedAs() {
  TSourceDocument::SavedAs();
  auto* pane = dynamic_cast<TTabPane*>(owner);
  if (pane == nullptr) return;
  pane->SetFileAppearance(file);
  if (TWindow* window = GetWindowObject(pane->GetWindow())) window->SetDocument(this);
}

void TProjectDocument::Closed() {
  TSourceDocument::Closed();
  if (project) {
    project->ForgetDocument(this);
    project->FileDocumentClosed(file, ItemName());
  }
}

void TProjectDocument::Release() {
  if (project) {
    project->ForgetDocument(this);
    auto& list = project->documents;
    // Erase-remove drops every occurrence of this document from the project's list. Clearing
    // project afterwards makes any later Closed or SetModifiedState skip the project.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    project = nullptr;
  }
  TSourceDocument::Release();
}

TProjectDocument* NewProjectDocument(TProject* project) {
  auto* document = new TProjectDocument();
  document->project = project;
  if (project) project->documents.push_back(document);
  return document;
}
