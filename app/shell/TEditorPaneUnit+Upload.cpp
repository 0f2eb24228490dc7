// Upload of the editor pane's saved document to the FTP server its project
// file names; the editor's toolbar shows the transfer while it runs.
#include <string>

#include "PascalCarbonCommon.h"
#include "ApplicationFramework.h"
#include "CFString.h"
#include "Dialogs.h"
#include "FileUploadUnit.h"
#include "Icons.h"
#include "PreferenceUtilities.h"
#include "QVGlobals.h"
#include "TEditorPaneUnit.h"
#include "TFileInfoUnit.h"
#include "TFTPUnit.h"
#include "TProjectUnit.h"
#include "TQVEditorUnit.h"
#include "UnixCommon.h"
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

// An alert of any length and script (UTF-8).
void ShowUploadAlert(const std::string& text) {
  CFStringRef message = CreateStringFromProcessOutput(text);
  AlertStdCFStringAlertParamRec param{};
  GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
  DialogRef alert = nullptr;
  DialogItemIndex hit = 0;
  if (message != nullptr && CreateStandardAlert(kAlertStopAlert, message, nullptr, &param, &alert) == noErr)
    RunStandardAlert(alert, nullptr, &hit);
  if (message != nullptr) CFRelease(message);
}

void FinishUpload(TEditorPane* pane) {
  pane->uploadStream = 0;
  if (pane->project != nullptr && pane->document != nullptr) {
    // The document's own row, never another of its name.
    NodeInfoPtr node = pane->project->FileRow(pane->document->file);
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
        pane->project->SetFileNeedsUpload(pane->document->file, false);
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
  // Where the file goes: the project's one rule, as Publish sends it.
  ProjectFileDestination destination;
  SInt32 status = kProjectDestinationNoServer;
  if (project != nullptr) status = project->FileDestination(document->file, nullptr, destination);
  if (status == kProjectDestinationNoServer) {
    UserNotificationDialog("This file has no server specified. Please select a server before attempting to upload.");
    return;
  }
  if (status == kProjectDestinationRefused) {
    ShowUploadAlert("The file \"" + destination.place + "\" was not uploaded. " + destination.refusal);
    return;
  }
  std::string remote;
  const FTPUploadID upload = StartFileUpload(destination.server, destination.folder, document->file,
                                             UploadNotification, this, remote, destination.fromTree);
  if (upload == 0) {
    ShowUploadAlert("There was an error uploading the file to " + remote + ".");
    return;
  }
  uploadStream = upload;
  ControlRef toolbar = editor != nullptr ? editor->toolbar : nullptr;
  if (toolbar != nullptr && uploadItem == 0)
    uploadItem = ToolbarAddButton(toolbar, "Uploading", UploadIcon(), kIconRefType, nullptr, 0, ToolbarOption(31),
                                  nullptr);
  if (project != nullptr)
    if (NodeInfoPtr node = project->FileRow(document->file)) project->AppendTransferRow(node);
}
