#include "TFileStampUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "CarbonEvents.h"
#include "Dialogs.h"
#include "PascalCarbonCommon.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWindowUnit.h"
#include "WASTE.h"

TFileStamp FileStampOf(const FSRef& file) {
  TFileStamp stamp;
  UInt8 path[4096];
  struct stat st {};
  if (FSRefMakePath(&file, path, sizeof path) != noErr || stat(reinterpret_cast<const char*>(path), &st) != 0)
    return stamp;
  stamp.known = true;
  stamp.size = SInt64(st.st_size);
  stamp.seconds = SInt64(st.st_mtim.tv_sec);
  stamp.nanoseconds = SInt64(st.st_mtim.tv_nsec);
  stamp.device = UInt64(st.st_dev);
  stamp.inode = UInt64(st.st_ino);
  return stamp;
}

Boolean FileChangedSince(const FSRef& file, const TFileStamp& stamp) {
  if (!stamp.known) return false;
  const TFileStamp now = FileStampOf(file);
  if (!now.known) return false;
  return now.size != stamp.size || now.seconds != stamp.seconds || now.nanoseconds != stamp.nanoseconds ||
         now.device != stamp.device || now.inode != stamp.inode;
}

namespace {

// The file's own name as the disk has it, in any characters.
std::string LeafName(const FSRef& file) {
  UInt8 path[4096];
  if (FSRefMakePath(&file, path, sizeof path) != noErr) return {};
  const std::string whole(reinterpret_cast<const char*>(path));
  const size_t slash = whole.rfind('/');
  return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

TChangedFileAnswer AskAboutChangedFile(TDocument* document) {
  if (document == nullptr) return kChangedFileCancel;
  CautionAlertRequest request;
  request.error =
      "The file \"" + LeafName(document->file) + "\" has been changed by another program since it was opened.";
  request.explanation = document->modified
                            ? "If you save, the changes made by the other program are lost."
                            : "If you save, the changes made by the other program are lost. Reload shows them.";
  request.okText = "Overwrite";
  request.cancel = true;
  request.otherText = document->modified ? nullptr : "Reload";
  // Return keeps the other program's work; writing over it takes a click.
  request.defaultButton = kAlertStdAlertCancelButton;
  request.cancelButton = kAlertStdAlertCancelButton;
  const DialogItemIndex hit = RunCautionAlert(request);
  switch (hit) {
    case kAlertStdAlertOKButton:
      return kChangedFileOverwrite;
    case kAlertStdAlertOtherButton:
      return document->modified ? kChangedFileCancel : kChangedFileReload;
    default:
      return kChangedFileCancel;
  }
}

namespace {

// A caution alert with the error and explanation; the button hit.
DialogItemIndex Alert(const std::string& error, const std::string& explanation, const char* okText,
                      const char* otherText) {
  CautionAlertRequest request;
  request.error = error;
  request.explanation = explanation;
  request.okText = okText;
  request.otherText = otherText;
  return RunCautionAlert(request);
}

// Reads the file again in place of the text; a text in an engine keeps the
// caret's line and the scroll position.
void ReadAgain(TDocument* document) {
  auto* text = dynamic_cast<TWASTEDocument*>(document);
  WEReference we = text != nullptr ? text->controller : nullptr;
  if (we == nullptr) {
    Err = document->Open();
    return;
  }
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  const SInt32 line = WEOffsetToLine(start, we);
  LongRect before{};
  WEGetDestRect(&before, we);
  Err = document->Open();
  // A text read in pieces arrives later; only one read at once is put back in place.
  if (text->stream != nullptr || text->controller != we) return;
  const SInt32 lines = WECountLines(we);
  if (lines > 0) {
    SInt32 lineStart = 0, lineEnd = 0;
    WEGetLineRange(std::min(line, lines - 1), &lineStart, &lineEnd, we);
    WESetSelection(lineStart, lineStart, we);
  }
  LongRect after{};
  WEGetDestRect(&after, we);
  if (after.top != before.top || after.left != before.left) WEScroll(before.left - after.left, before.top - after.top, we);
}

Boolean gFollowing = false;

Boolean SameStamp(const TFileStamp& a, const TFileStamp& b) {
  return a.known && b.known && a.size == b.size && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds &&
         a.device == b.device && a.inode == b.inode;
}

void FollowFileOnDiskTimer(EventLoopTimerRef timer, void* data) {
  RemoveEventLoopTimer(timer);
  auto window = static_cast<WindowRef>(data);
  if (!IsValidWindowPtr(window)) return;
  TWindow* object = GetWindowObject(window);
  if (object == nullptr || object->documents == nullptr) return;
  FollowFileOnDisk(object->documents->GetActive());
}

}  // namespace

void FollowFileOnDisk(TDocument* document) {
  // An alert shown here activates its window again when it goes: that
  // activation finds the document settled.
  if (gFollowing || document == nullptr || !FSValidFSRef(document->file) || !document->diskStamp.known) return;
  if (auto* text = dynamic_cast<TWASTEDocument*>(document); text != nullptr && text->stream != nullptr) return;
  const TFileStamp now = FileStampOf(document->file);
  std::string name = LeafName(document->file);
  if (name.empty()) {
    // A file that is gone has no path any more: the name the document kept.
    if (CFStringRef kept = CFStringCreateWithPascalString(nullptr, document->name.data(), kCFStringEncodingMacRoman)) {
      char utf8[1024];
      if (CFStringGetCString(kept, utf8, sizeof utf8, kCFStringEncodingUTF8)) name = utf8;
      CFRelease(kept);
    }
  }
  gFollowing = true;
  if (!now.known) {
    // Said once: the document no longer knows a file on disk, so a save makes it again unasked.
    document->diskStamp = TFileStamp{};
    document->SetModifiedState(true);
    Alert("The file \"" + name + "\" has been deleted by another program.",
          "Its text stays open here, marked as changed: saving writes the file again.", nullptr, nullptr);
  } else if (FileChangedSince(document->file, document->diskStamp)) {
    if (!document->modified) {
      ReadAgain(document);
    } else if (!SameStamp(now, document->askedStamp)) {
      // Asked once for this change: either answer makes the file as it is now the one the text knows.
      document->diskStamp = now;
      const DialogItemIndex hit =
          Alert("The file \"" + name + "\" has been changed by another program.",
                "This document has changes that are not saved. Keep them (saving then writes them over the "
                "file), or take the file's new text and lose them.",
                "Keep My Changes", "Take the File's Text");
      if (hit == kAlertStdAlertOtherButton) ReadAgain(document);
    }
  }
  gFollowing = false;
}

void FollowFileOnDiskLater(WindowRef window) {
  if (window == nullptr) return;
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0, NewEventLoopTimerUPP(FollowFileOnDiskTimer), window, &timer);
}

Boolean AskRevertChanges(TDocument* document) {
  if (document == nullptr) return false;
  // Return keeps the changes; throwing them away takes a choice.
  return ConfirmByClick("Revert \"" + LeafName(document->file) + "\" to the saved version?",
                        "The changes you made since it was last saved are lost.", "Revert");
}
