// Upload of the editor pane's saved document to the FTP server its project
// file names; the editor's toolbar shows the transfer while it runs.
#include <string>

#include "PascalCarbonCommon.h"
#include "ApplicationFramework.h"
#include "FileUploadUnit.h"
#include "Icons.h"
#include "PreferenceUtilities.h"
#include "QVGlobals.h"
#include "TEditorPaneUnit.h"
#include "TFileInfoUnit.h"
#include "TFTPUnit.h"
#include "TProjectUnit.h"
#include "TQVEditorUnit.h"
#include "plinthora/Plinthora.h"

namespace {

constexpr OSType kUploadIconType = 'aOUL';
constexpr SInt16 kIconRefType = 6;  // the button's icon is an IconRef

IconRef UploadIcon() {
  IconRef icon = nullptr;
  const OSType creator = ApplicationCreator();
  if (GetIconRef(kOnSystemDisk, creator, kUploadIconType, &icon) != noErr) icon = nullptr;
  return icon;
}

// The document's item in its project: a name the item record cannot hold
// (another script, or longer than 63 characters) has a stand-in there.
Str63 ItemName(const TEditorPane* pane) {
  if (pane->project != nullptr && pane->project->projectPreferences != nullptr && pane->document != nullptr)
    return ProjectItemNameOfFile(pane->document->file, pane->project->projectPreferences);
  return pane->document != nullptr ? pane->document->name : Str63();
}

void FinishUpload(TEditorPane* pane) {
  pane->uploadStream = 0;
  if (pane->project != nullptr && pane->document != nullptr) {
    TProjectGroup* sources = pane->project->FindGroupByType(kProjectSourceType);
    NodeInfoPtr node = sources != nullptr ? sources->GetFileItem(ItemName(pane)) : nullptr;
    if (node != nullptr) pane->project->RemoveTransfer(node->INDEX);
  }
  ControlRef toolbar = pane->editor != nullptr ? pane->editor->toolbar : nullptr;
  if (pane->uploadItem != 0 && toolbar != nullptr) ToolbarRemoveItem(toolbar, pane->uploadItem);
  pane->uploadItem = 0;
}

}  // namespace

void UploadNotification(SInt16 code, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
  auto* pane = static_cast<TEditorPane*>(data);
  if (pane == nullptr) return;
  ControlRef toolbar = pane->editor != nullptr ? pane->editor->toolbar : nullptr;
  switch (code) {
    case kFTPNotifyOpened:
      if (pane->uploadItem != 0 && toolbar != nullptr) ToolbarSetItemText(toolbar, pane->uploadItem, "Transfering");
      break;
    case kFTPNotifyProgress:
      if (pane->uploadItem != 0 && toolbar != nullptr)
        ToolbarSetItemText(toolbar, pane->uploadItem, UploadProgressText(ratio * 100.0f));
      break;
    case kFTPNotifyFinished:
      // The server has the file as it is: Publish need not send it again.
      if (pane->project != nullptr && pane->document != nullptr)
        pane->project->SetItemNeedsUpload(ItemName(pane), false);
      FinishUpload(pane);
      break;
    case kFTPNotifyFailed: {
      const Str63 name = pane->document != nullptr ? pane->document->name : Str63();
      FinishUpload(pane);
      UserNotificationDialog(UploadErrorMessage(name, error, stream));
      break;
    }
    default:
      break;
  }
}

void TEditorPane::Upload() {
  if (document == nullptr || !FSRefExists(document->file)) return;
  // One upload at a time per pane: the running one goes on.
  if (uploadStream != 0 && FTPUploadPending(uploadStream)) return;
  const EditorPaneHooks& hooks = EditorPaneGetHooks();
  CFDictionaryRef info =
      project != nullptr && hooks.CopyFileInfo != nullptr ? hooks.CopyFileInfo(project, ItemName(this)) : nullptr;
  FTPServerInfo server{};
  // A file without a server of its own has the project's.
  Str255 serverName = FileInfoString(info, "FileInfoServer");
  if (serverName.empty() && project != nullptr && project->projectPreferences != nullptr)
    serverName = project->projectPreferences->GetStringValue("ProjectServer");
  if (serverName == "None" || !GetFTPServer(Str63(serverName), server)) {
    if (info != nullptr) CFRelease(info);
    UserNotificationDialog("This file has no server specified. Please select a server before attempting to upload.");
    return;
  }
  const Str255 directory = FileInfoString(info, "FileInfoDirectory");
  if (info != nullptr) CFRelease(info);
  std::string remote;
  const FTPUploadID upload = StartFileUpload(server, directory, document->file, UploadNotification, this, remote);
  if (upload == 0) {
    UserNotificationDialog(Str255("There was an error uploading the file to " + remote + "."));
    return;
  }
  uploadStream = upload;
  ControlRef toolbar = editor != nullptr ? editor->toolbar : nullptr;
  if (toolbar != nullptr && uploadItem == 0)
    uploadItem = ToolbarAddButton(toolbar, "Uploading", UploadIcon(), kIconRefType, nullptr, 0, ToolbarOption(31),
                                  nullptr);
  if (project != nullptr) project->AppendTransfer(ItemName(this));
}
