// Uploads of a project's files: the selected rows (a folder with all it
// holds), or every source file that changed since its last upload
// (publishing). A file without settings of its own goes to the project's
// server, into the folder of the server's root that matches its folder in
// the tree. Each running upload marks its row as transferring; the files
// that could not be sent are named together in one report once the last
// upload of the batch has ended. A batch goes into the program's one upload
// queue, which sends a few files at a time over connections that each log in
// once (servers refuse many connections from one address); the others wait
// their turn, their rows marked already. While a batch of several files runs, the
// project's lower toolbar tells how many of them have gone and the bytes
// sent so far.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/stat.h>

#include "CFString.h"
#include "CFTree.h"
#include "Dialogs.h"
#include "FileUploadUnit.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "TFileInfoUnit.h"
#include "TGroupBrowserUnit.h"
#include "TProjectUnit.h"
#include "TPreferencesUnit.h"
#include "UnixCommon.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

namespace {

// A file of a batch: where it goes is settled when the command is given.
struct PendingUpload {
  SInt32 index = 0;  // the tree item
  Str63 name;
  std::string path;  // its path in the project's tree ("über uns/index.html"), for the report
  FSRef file;
  FTPServerInfo server;
  std::string folder;  // under the server's root folder, of any length
  bool createFolders = false;
};

// One command's uploads: what failed is told when the last one has ended.
struct UploadBatch {
  TProject* project = nullptr;
  int running = 0;
  bool starting = true;  // the files are still being gathered
  std::deque<PendingUpload> waiting;
  std::vector<std::pair<std::string, std::string>> failures;  // name, reason
  std::set<SInt32> seen;
  // The progress: the files of the batch and those ended, the bytes of all
  // of them, of those that ended, and of each running one so far.
  int files = 0, ended = 0;
  SInt64 totalBytes = 0, endedBytes = 0;
  std::map<FTPUploadID, SInt64> sending;
  ToolbarItemRef progressItem = 0;  // on the project's lower toolbar
};

// One running upload of a tree item.
struct FileUploadContext {
  SInt32 index = 0;  // the tree item
  TProject* project = nullptr;
  Str63 name;
  std::string path;  // as PendingUpload's
  FTPUploadID upload = 0;
  std::shared_ptr<UploadBatch> batch;
};

ProjectItemData ReadItem(NodeInfoPtr node) {
  return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), kProjectItemDataSize);
}

void WriteItem(NodeInfoPtr node, const ProjectItemData& item) {
  UInt8 bytes[kProjectItemDataSize];
  EncodeProjectItemData(item, bytes);
  std::memcpy(node->DATA, bytes, kProjectItemDataSize);
}

struct Applier {
  TProject* project = nullptr;
  bool onlyNeedingUpload = false;
  std::shared_ptr<UploadBatch> batch;
};

CFStringRef Text(const std::string& s) { return CreateStringFromProcessOutput(s); }

constexpr OSType kUploadIconType = 'aOUL';
constexpr OSType kApplicationCreator = 'QVRL';

// An amount in the unit of the total: one decimal below ten of it.
std::string Amount(SInt64 bytes, double unit) {
  char text[32];
  const double value = double(bytes) / unit;
  std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
  return text;
}

// "12 of 60 files, 1.2/5.0 MB": the file that goes next to its end, and the
// bytes the server has taken of all of them. Short, for the narrow toolbar
// of a side pane.
std::string ProgressText(int ended, int files, SInt64 sent, SInt64 total) {
  const int going = std::min(ended + 1, files);
  std::string text = std::to_string(going) + " of " + std::to_string(files) + " files, ";
  sent = std::min(sent, total);
  if (total >= 1048576) return text + Amount(sent, 1048576.0) + "/" + Amount(total, 1048576.0) + " MB";
  if (total >= 1024) return text + Amount(sent, 1024.0) + "/" + Amount(total, 1024.0) + " KB";
  return text + std::to_string(sent) + "/" + std::to_string(total) + " bytes";
}

// The progress of a batch on the project's lower toolbar, shown for more
// than one file once all are gathered, and gone when the last has ended.
void ShowBatchProgress(UploadBatch& batch) {
  TProject* project = batch.project;
  ControlRef toolbar = project != nullptr ? project->toolbar : nullptr;
  if (toolbar == nullptr || batch.starting) return;
  if (batch.running == 0 || batch.files < 2) {
    if (batch.progressItem != 0) ToolbarRemoveItem(toolbar, batch.progressItem);
    batch.progressItem = 0;
    return;
  }
  SInt64 sent = batch.endedBytes;
  for (const auto& [handle, bytes] : batch.sending) sent += bytes;
  const Str255 text(ProgressText(batch.ended, batch.files, sent, batch.totalBytes));
  if (batch.progressItem == 0) {
    IconRef icon = nullptr;
    if (GetIconRef(kOnSystemDisk, kApplicationCreator, kUploadIconType, &icon) != noErr) icon = nullptr;
    batch.progressItem = ToolbarAddButton(toolbar, text, icon, kMenuIconRefType, nullptr, 0, kToolbarItemDefaultOptions,
                                          nullptr);
    if (icon != nullptr) ReleaseIconRef(icon);
  } else if (ToolbarGetItemText(toolbar, batch.progressItem) != text) {
    ToolbarSetItemText(toolbar, batch.progressItem, text);
  }
}

// The one report of a batch whose last upload has ended.
void ReportBatch(UploadBatch& batch) {
  ShowBatchProgress(batch);
  if (batch.starting || batch.running > 0 || batch.failures.empty()) return;
  const auto& failures = batch.failures;
  const std::string title = failures.size() == 1
                                ? "\"" + failures.front().first + "\" could not be uploaded."
                                : std::to_string(failures.size()) + " files could not be uploaded.";
  std::string details;
  for (const auto& [name, reason] : failures) {
    if (!details.empty()) details += "\n";
    details += name + ": " + reason;
  }
  batch.failures.clear();
  CFStringRef error = Text(title), explanation = Text(details);
  AlertStdCFStringAlertParamRec param{};
  GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
  DialogRef alert = nullptr;
  DialogItemIndex hit = 0;
  if (CreateStandardAlert(kAlertCautionAlert, error, explanation, &param, &alert) == noErr)
    RunStandardAlert(alert, nullptr, &hit);
  if (error != nullptr) CFRelease(error);
  if (explanation != nullptr) CFRelease(explanation);
}

}  // namespace

Boolean ProjectFileServer(TPreferenceHandler* project, TPreferenceHandler* info, FTPServerInfo& server) {
  Str255 name = info != nullptr ? info->GetStringValue("FileInfoServer") : Str255();
  // A file without a server of its own has the project's.
  if (name.empty() && project != nullptr) name = project->GetStringValue("ProjectServer");
  if (name.empty() || name == "None") return false;
  return GetFTPServer(Str63(name), server);
}

void ProjectUploadNotification(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data);

// Hands the gathered files of a batch to the upload queue; a file that
// cannot be queued goes into the batch's report.
static void StartWaitingUploads(const std::shared_ptr<UploadBatch>& batch) {
  TProject* project = batch->project;
  while (!batch->waiting.empty()) {
    const PendingUpload file = batch->waiting.front();
    batch->waiting.pop_front();
    auto* context = new FileUploadContext{file.index, project, file.name, file.path, 0, batch};
    std::string remote;
    const FTPUploadID upload = StartFileUpload(file.server, file.folder, file.file, ProjectUploadNotification,
                                               context, remote, file.createFolders);
    if (upload == 0) {
      delete context;
      project->RemoveTransfer(file.index);
      ++batch->ended;
      batch->failures.emplace_back(file.path, "The upload to " + remote + " could not start.");
      continue;
    }
    context->upload = upload;
    project->uploadStreams.push_back(upload);
    ++batch->running;
    batch->sending[upload] = 0;
  }
}

// The stream callback of a project upload.
void ProjectUploadNotification(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
  auto* context = static_cast<FileUploadContext*>(data);
  std::shared_ptr<UploadBatch> batch = context->batch;
  if (kind == kFTPNotifyProgress && batch != nullptr && stream != nullptr) {
    batch->sending[context->upload] = SInt64(double(ratio) * double(stream->fTotalSize));
    ShowBatchProgress(*batch);
  }
  if (kind != kFTPNotifyFinished && kind != kFTPNotifyFailed) return;
  TProject* project = context->project;
  auto& streams = project->uploadStreams;
  streams.erase(std::remove(streams.begin(), streams.end(), context->upload), streams.end());
  ControlRef browser = project->browserControl;
  NodeInfoPtr node = browser != nullptr ? BrackenrowGetNodeAtIndex(context->index, browser) : nullptr;
  if (node != nullptr && node->DATA != nullptr && !node->CONTAINER && MakeProjectRecordWhole(node)) {
    ProjectItemData item = ReadItem(node);
    if (kind == kFTPNotifyFinished) {
      item.needsUpload = false;
      item.errorDomain = item.errorCode = 0;
    } else {
      item.errorDomain = SInt32(error.domain);
      item.errorCode = error.error;
    }
    WriteItem(node, item);
  }
  project->RemoveTransfer(context->index);
  if (batch != nullptr) {
    // A failed file counts with what it had sent.
    if (kind == kFTPNotifyFinished && stream != nullptr)
      batch->endedBytes += stream->fTotalSize;
    else
      batch->endedBytes += batch->sending[context->upload];
    batch->sending.erase(context->upload);
    ++batch->ended;
  }
  if (kind == kFTPNotifyFailed && batch != nullptr)
    batch->failures.emplace_back(context->path, FTPSentence(std::string(GetTransferErrorString(error, stream).view())) +
                                                    " " + FTPUploadOutcome(stream));
  delete context;
  if (batch != nullptr) {
    --batch->running;
    ReportBatch(*batch);
  }
}

// The size of a file to send (0 when it cannot be read: its upload tells).
SInt64 FileBytes(const FSRef& file) {
  UInt8 path[PATH_MAX];
  struct stat st;
  if (FSRefMakePath(&file, path, sizeof path) != noErr) return 0;
  return stat(reinterpret_cast<const char*>(path), &st) == 0 ? SInt64(st.st_size) : 0;
}

// Puts one file row in the batch, its row marked as transferring; a row it
// cannot send goes into the batch's report.
void UploadFileItem(NodeInfoPtr node, Applier& applier) {
  TProject* project = applier.project;
  if (node->DATATYPE != kProjectSourceType && node->DATATYPE != kProjectResourceType) return;
  if (!applier.batch->seen.insert(node->INDEX).second) return;
  if (project->IsFileTransfering(node->INDEX)) return;
  if (!MakeProjectRecordWhole(node)) return;
  if (applier.onlyNeedingUpload && !ReadItem(node).needsUpload) return;
  const Str63 name = ReadItem(node).name;
  // The report names the file by its place in the tree, with its whole
  // name, never by its stand-in: two index.html are told apart.
  const std::string path = project->RowPlace(node);
  auto fail = [&](const std::string& reason) { applier.batch->failures.emplace_back(path, reason); };
  // The row's own file, never another of its name.
  FSRef file;
  if (!project->ResolveRow(node, file)) {
    fail("The file cannot be found.");
    return;
  }
  // Only the site goes up: a link out of the project's folders is skipped.
  std::string target;
  if (project->LinkLeavesProject(file, node, target)) {
    fail("It is a link to \"" + target + "\", outside the project's folders; it was not uploaded.");
    return;
  }
  ProjectFileDestination destination;
  switch (project->FileDestination(file, node, destination)) {
    case kProjectDestinationNoServer: fail("No server is chosen for it (Project Settings or File Info)."); return;
    case kProjectDestinationRefused: fail(destination.refusal + " It was not uploaded."); return;
    default: break;
  }
  UploadBatch& batch = *applier.batch;
  batch.waiting.push_back(
      PendingUpload{node->INDEX, name, path, file, destination.server, destination.folder, destination.fromTree});
  ++batch.files;
  batch.totalBytes += FileBytes(file);
  // The row: transferring, its old error gone.
  project->transfers.push_back(node->INDEX);
  ProjectItemData item = ReadItem(node);
  item.transferring = true;
  item.errorCode = 0;
  WriteItem(node, item);
  if (ControlRef browser = project->browserControl) BrackenrowUpdateItem(node->INDEX, browser);
}

// The tree node of an item (the tree holds the rows of closed folders too).
CFTreeRef TreeNodeOf(ControlRef browser, SInt32 index) {
  CFTreeRef root = BrackenrowGetTree(browser);
  if (root == nullptr) return nullptr;
  std::vector<CFTreeRef> pending{root};
  while (!pending.empty()) {
    CFTreeRef tree = pending.back();
    pending.pop_back();
    NodeInfoPtr node = BrackenrowGetNode(tree);
    if (node != nullptr && node->INDEX == index) return tree;
    for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child))
      pending.push_back(child);
  }
  return nullptr;
}

// Uploads a row: a file, or a folder or group with everything inside it,
// shown or not, in tree order.
void UploadNode(ControlRef browser, NodeInfoPtr node, Applier& applier) {
  if (node == nullptr) return;
  if (!node->CONTAINER) {
    if (node->DATA != nullptr) UploadFileItem(node, applier);
    return;
  }
  if (!applier.batch->seen.insert(node->INDEX).second) return;
  CFTreeRef tree = TreeNodeOf(browser, node->INDEX);
  if (tree == nullptr) return;
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child))
    UploadNode(browser, BrackenrowGetNode(child), applier);
}

// The applier over the selected rows.
void UploadFiles(ControlRef browser, NodeInfoPtr node, void* data) {
  UploadNode(browser, node, *static_cast<Applier*>(data));
}

Boolean TProject::UploadSelection() {
  if (browserControl == nullptr) return false;
  if (BrackenrowGetSelection(browserControl) == nullptr) return false;
  Applier applier{this, false, std::make_shared<UploadBatch>()};
  applier.batch->project = this;
  const std::map<std::string, int> counts = CountRowNames();
  rowNameCounts = &counts;
  BrackenrowApplyFunction(browserControl, UploadFiles, 0, kDataBrowserItemIsSelected, true, &applier);
  rowNameCounts = nullptr;
  applier.batch->starting = false;
  StartWaitingUploads(applier.batch);
  ReportBatch(*applier.batch);
  return true;
}

void TProject::Publish() {
  TProjectGroup* sources = FindGroupByType(kProjectSourceType);
  Applier applier{this, true, std::make_shared<UploadBatch>()};
  applier.batch->project = this;
  const std::map<std::string, int> counts = CountRowNames();
  rowNameCounts = &counts;
  if (browserControl != nullptr && sources != nullptr && sources->ROOTITEM != 0)
    UploadNode(browserControl, BrackenrowGetNodeAtIndex(SInt32(sources->ROOTITEM), browserControl), applier);
  rowNameCounts = nullptr;
  applier.batch->starting = false;
  if (applier.batch->waiting.empty() && applier.batch->failures.empty()) {
    UserNotificationDialog("There were no files needing to be uploaded.");
    return;
  }
  StartWaitingUploads(applier.batch);
  ReportBatch(*applier.batch);
}

void TProject::EndUploads() {
  // Ending a stream tells no one: the contexts go with the project.
  const std::vector<UInt32> streams = uploadStreams;
  uploadStreams.clear();
  for (UInt32 upload : streams) delete static_cast<FileUploadContext*>(FTPCancelUpload(upload));
}
