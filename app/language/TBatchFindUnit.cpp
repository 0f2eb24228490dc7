/*
 * Searches every file of the project for a text and lists the results in a two-level browser: one
 * container row per file that matched and, beneath it, one row per matching line. Find takes the
 * files from the registered provider and the options from the pane's controls, then starts a
 * TBatchFindTask. Its Run calls FindInFiles, which goes back through CallRemote so that
 * BeginSearch, SearchFile for each index and EndSearch run on the pane. The pane's files, task and
 * text engine instance are shared across these steps: BeginSearch makes the instance and EndSearch
 * releases all three. Selecting a match row opens its file at the match's line.
 */
#include "TBatchFindUnit.h"

#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "CFPascal.h"
#include "CFString.h"
#include "CFURL.h"
#include "Dialogs.h"
#include "Drag.h"
#include "Icons.h"
#include "LSInfo.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "Multiprocessing.h"
#include "PascalCarbonCommon.h"
#include "TFindPaneUnit.h"
#include "TPreferencesUnit.h"
#include "brackenrow/Drawing.h"

const char kBatchFindWindowNibName[] = "Batch Find Window";
const char kBatchFindPaneNibName[] = "Find Pane (Batch)";
const char kBatchFindPreferenceKey[] = "BatchFind";
const char kBatchFindNoItemsMessage[] = "There are no items in the project to search.";

namespace {

// Nil until BatchFindSetProjectFiles is called; Find then reports that there are no items.
BatchFindCopyProjectFilesProc gCopyProjectFiles = nullptr;

// Selectors that FindInFiles passes to CallRemote and RemoteProcedure dispatches on.
enum : SInt16 {
  kRemoteBegin = 1,
  kRemoteSearchFile = 2,
  kRemoteEnd = 3,
};

HIViewRef FindView(HIViewRef root, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &view);
  return view;
}

std::string UTF8Of(CFStringRef text) {
  if (text == nullptr) return {};
  // Sized for the longest UTF-8 form plus a terminator, then cut back to the bytes before the
  // first NUL. A null string or a failed conversion gives an empty string.
  std::string bytes(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8)) + 1,
                    '\0');
  if (!CFStringGetCString(text, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8)) return {};
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

std::string FieldText(ControlRef field) {
  if (field == nullptr) return std::string();
  CFStringRef text = HIViewCopyText(field);
  std::string result = UTF8Of(text);
  if (text != nullptr) CFRelease(text);
  return result;
}

// The Str255's bytes are read as UTF-8; when they are not valid UTF-8 the result is null and the
// row shows no text.
CFStringRef NewUTF8String(const Str255& text) {
  const std::string_view bytes = text.view();
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()),
                                 kCFStringEncodingUTF8, false);
}

// Row data are pointer blocks; a block smaller than an FSRef is refused with nil, so only blocks
// made with at least that size are read as files.
const FSRef* FileOf(void* data) {
  if (data == nullptr || GetPtrSize(static_cast<Ptr>(data)) < Size(sizeof(FSRef))) return nullptr;
  return static_cast<const FSRef*>(data);
}

const BatchFindMatch* MatchOf(void* data) {
  if (data == nullptr || GetPtrSize(static_cast<Ptr>(data)) < Size(sizeof(BatchFindMatch))) return nullptr;
  return static_cast<const BatchFindMatch*>(data);
}

// The row's text and icon: a file by its display name and its own icon, a
// match by its line and the clipping icon. The icon is the caller's.
CFStringRef CopyRowText(void* data, UInt32 dataType, IconRef* icon) {
  *icon = nullptr;
  // Name and icon are fetched independently, so a file row may get a name without an icon or an
  // icon without a name.
  if (dataType == kBatchFindFileItem) {
    const FSRef* file = FileOf(data);
    if (file == nullptr) return nullptr;
    CFStringRef name = nullptr;
    if (LSCopyDisplayNameForRef(file, &name) != noErr) name = nullptr;
    if (GetIconRefFromFileInfo(file, 0, nullptr, 0, nullptr, kIconServicesNormalUsageFlag, icon, nullptr) != noErr)
      *icon = nullptr;
    return name;
  }
  if (dataType == kBatchFindTextItem) {
    const BatchFindMatch* match = MatchOf(data);
    if (match == nullptr) return nullptr;
    if (GetIconRef(kOnSystemDisk, 'macs', 'clpt', icon) != noErr) *icon = nullptr;
    return NewUTF8String(match->line);
  }
  return nullptr;
}

// Line breaks of the text engine's text: CR, and LF where a host put one.
bool IsLineBreak(UInt8 c) { return c == 13 || c == 10; }

}  // namespace

void BatchFindSetProjectFiles(BatchFindCopyProjectFilesProc proc) { gCopyProjectFiles = proc; }
BatchFindCopyProjectFilesProc BatchFindGetProjectFiles() { return gCopyProjectFiles; }

// The offset is clamped into 0..length; start walks back to just after the previous CR or LF, end
// walks forward to the next one, which is excluded. For "ab\rcd" and offset 4, start stops at 3
// and end at 5, giving (3, 5).
CFRange GetLineRange(SInt32 offset, WEReference we) {
  const SInt32 length = WEGetTextLength(we);
  if (offset < 0) offset = 0;
  if (offset > length) offset = length;
  SInt32 start = offset;
  while (start > 0 && !IsLineBreak(WEGetChar(start - 1, we))) --start;
  SInt32 end = offset;
  while (end < length && !IsLineBreak(WEGetChar(end, we))) ++end;
  return CFRangeMake(start, end);
}

// ---------------------------------------------------------------------------
// The results

void TBatchFindBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID,
                                    DataBrowserItemDataRef itemData) {
  // The text and icon are released once handed to the item data.
  IconRef icon = nullptr;
  CFStringRef text = CopyRowText(data, dataType, &icon);
  if (text != nullptr) {
    Err = SetDataBrowserItemDataText(itemData, text);
    CFRelease(text);
  }
  if (icon != nullptr) {
    Err = SetDataBrowserItemDataIcon(itemData, icon);
    ReleaseIconRef(icon);
  }
}

void TBatchFindBrowser::DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                                 DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                                 CGContextRef context) {
  // Fetched afresh on every draw and released after drawing.
  IconRef icon = nullptr;
  CFStringRef text = CopyRowText(data, dataType, &icon);
  StandardTextPropertyDrawHandler(icon, text, container, property, item, state, bounds, context, VIEW);
  if (text != nullptr) CFRelease(text);
  if (icon != nullptr) ReleaseIconRef(icon);
}

Boolean TBatchFindBrowser::AddDragItem(void* data, UInt32 dataType, DataBrowserItemID, DragRef drag,
                                       DragItemRef dragItem) {
  // A file row drags as a 'furl' flavour holding the file URL's UTF-8 bytes, without a terminator.
  if (dataType == kBatchFindFileItem) {
    const FSRef* file = FileOf(data);
    if (file == nullptr) return false;
    CFURLRef url = CFURLCreateFromFSRef(nullptr, file);
    if (url == nullptr) return false;
    const std::string bytes = UTF8Of(CFURLGetString(url));
    CFRelease(url);
    Err = AddDragItemFlavor(drag, dragItem, 'furl', bytes.data(), Size(bytes.size()), 0);
    return Err == noErr;
  }
  // A match row drags its line as UTF-16 units, without a terminator.
  if (dataType == kBatchFindTextItem) {
    const BatchFindMatch* match = MatchOf(data);
    if (match == nullptr) return false;
    CFStringRef line = NewUTF8String(match->line);
    if (line == nullptr) return false;
    const CFIndex length = CFStringGetLength(line);
    std::u16string units(size_t(length), u'\0');
    CFStringGetCharacters(line, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
    CFRelease(line);
    Err = AddDragItemFlavor(drag, dragItem, 'utxt', units.data(), Size(units.size() * sizeof(char16_t)), 0);
    return Err == noErr;
  }
  return false;
}

ApplicationOpenCommandOptions TBatchFindBrowser::OpenOptionsFor(DataBrowserItemID item) {
  ApplicationOpenCommandOptions open = GetDefaultOpenCommandOptions();
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), VIEW);
  NodeInfoPtr parent = BrackenrowGetNodeParent(SInt32(item), VIEW);
  // Only a match row whose parent is a file row gets more than the default options.
  if (node == nullptr || node->DATATYPE != kBatchFindTextItem || parent == nullptr ||
      parent->DATATYPE != kBatchFindFileItem)
    return open;
  const FSRef* target = FileOf(parent->DATA);
  const BatchFindMatch* match = MatchOf(node->DATA);
  if (target == nullptr || match == nullptr) return open;
  open.file = *target;
  open.keepInBackground = FSValidFSRef(file) && FSCompareFSRefs(&file, target) == noErr;
  // The match's own line, not the text: the text would select its first
  // occurrence in the file (and only with the case as typed).
  open.defaultLine = SInt16(match->lineNumber > 0x7FFF ? 0x7FFF : match->lineNumber);
  return open;
}

void TBatchFindBrowser::ItemNotification(void*, UInt32 dataType, DataBrowserItemID item,
                                         DataBrowserItemNotification message) {
  // Only selecting a match row opens anything; file rows and other notifications are ignored.
  if (message != kDataBrowserItemSelected || dataType != kBatchFindTextItem) return;
  const ApplicationOpenCommandOptions open = OpenOptionsFor(item);
  if (!FSValidFSRef(open.file)) return;
  // The results window goes behind all other windows before the document is opened.
  if (WindowRef window = GetControlOwner(VIEW)) SendBehind(window, nullptr);
  SendOpenDocumentCommandWithOptions(open);
}

// ---------------------------------------------------------------------------
// The task

void TBatchFindTask::Run() {
  // Runs in the task; with no pane it does nothing.
  if (pane != nullptr) pane->FindInFiles(pane->options.findText, pane->files);
}

// Carries out what CallRemote asks for, by selector; any other selector does nothing.
void TBatchFindTask::RemoteProcedure(SInt16 selector) {
  switch (selector) {
    case kRemoteBegin:
      pane->BeginSearch();
      break;
    case kRemoteSearchFile:
      pane->SearchFile(pane->nextFile);
      break;
    case kRemoteEnd:
      pane->EndSearch(true);
      break;
  }
}

// ---------------------------------------------------------------------------
// The pane

void TBatchFindPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TBatchFindPane");
  // Controls missing from the nib stay null, and each later use checks for that.
  FindPaneFindControls(paneView, findField, replaceField, wholeWordsBox, ignoreCaseBox);
  progress = FindView(paneView, kBatchFindProgressSignature, 128);
  status = FindView(paneView, kBatchFindStatusSignature, 128);
  if (findField != nullptr) {
    // The key handler is installed only when there is a find field.
    keyHandler = new TFindButtonHandler();
    keyHandler->Install(GetControlEventTarget(findField));
    keyHandler->AppendEvent(kEventClassKeyboard, kEventRawKeyDown);
  }
}

void TBatchFindPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kHICommandFindPaneFind:
      Find();
      result = noErr;
      break;
    case kHICommandFindPaneReplaceAll:
      // Handled with noErr so that the command goes no further.
      result = noErr;  // replace-all is not offered here
      break;
    case kHICommandBatchFindStop:
      StopSearch();
      result = noErr;
      break;
    default:
      TPane::ProcessCommand(command, event, result);
  }
}

void TBatchFindPane::Release() {
  // The pane's views may have gone first with the window (the list's object
  // with them): the search ends without touching them.
  if (browser != nullptr && !TBrowser::IsLive(browser)) browser = nullptr;
  progress = nullptr;
  status = nullptr;
  // A running task would call into a freed pane.
  StopSearch();
  if (keyHandler != nullptr) keyHandler->Release();
  keyHandler = nullptr;
  if (browser != nullptr) browser->Release();
  browser = nullptr;
  TPane::Release();
}

void TBatchFindPane::Find() {
  // A second search while one runs only beeps.
  if (Searching()) {
    SysBeep(1);
    return;
  }
  // The list belongs to the pane from here on: it is released on each early return below, or by
  // EndSearch after a search.
  CFArrayRef list = gCopyProjectFiles != nullptr ? gCopyProjectFiles() : nullptr;
  if (list == nullptr || CFArrayGetCount(list) == 0) {
    if (list != nullptr) CFRelease(list);
    UserNotificationDialog(Str255(kBatchFindNoItemsMessage));
    return;
  }
  FindOptions settings;
  settings.findText = FieldText(findField);
  settings.replaceText = FieldText(replaceField);
  // The flags start from FindOptions' defaults; each checked box adds its find flag.
  if (wholeWordsBox != nullptr && GetControl32BitValue(wholeWordsBox) != 0) settings.flags |= weFindWholeWords;
  if (ignoreCaseBox != nullptr && GetControl32BitValue(ignoreCaseBox) != 0) settings.flags |= weFindCaseInsensitive;
  // An empty text matches everywhere without moving on.
  if (settings.findText.empty()) {
    CFRelease(list);
    SysBeep(1);
    return;
  }
  options = settings;
  files = list;
  // The browser gets its own copy of the options.
  if (browser != nullptr) browser->options = options;
  auto* runner = new TBatchFindTask();
  runner->pane = this;
  task = runner;
  runner->Start();
  // Start reports through Err; on failure the task is released and the files let go, so the pane
  // is back to not searching.
  if (Err != noErr) {
    task = nullptr;
    runner->Release();
    CFRelease(files);
    files = nullptr;
    SysBeep(1);
  }
}

void TBatchFindPane::FindInFiles(const std::string&, CFArrayRef inFiles) {
  TBatchFindTask* runner = task;
  // nextFile is set before each kRemoteSearchFile call, since SearchFile reads the index from the
  // pane. When the task is asked to stop, it returns without kRemoteEnd and StopSearch runs
  // EndSearch itself.
  runner->CallRemote(kRemoteBegin);
  const CFIndex count = inFiles != nullptr ? CFArrayGetCount(inFiles) : 0;
  for (CFIndex i = 0; i < count; ++i) {
    if (MPTaskShouldStop()) return;
    nextFile = i;
    runner->CallRemote(kRemoteSearchFile);
  }
  runner->CallRemote(kRemoteEnd);
}

void TBatchFindPane::StopSearch() {
  if (task == nullptr) return;
  TBatchFindTask* running = task;
  running->Stop();  // returns when the task has ended, and frees it
  task = nullptr;
  // Ended with completed false, so no beep.
  EndSearch(false);
}

void TBatchFindPane::BeginSearch() {
  // The counters start from zero for each search.
  occurrences = 0;
  matchedFiles = 0;
  fileCount_ = files != nullptr ? CFArrayGetCount(files) : 0;
  // One instance for all files of a search; if it cannot be made, each SearchFile only moves the
  // progress bar.
  if (instance_ == nullptr) {
    const LongRect none{0, 0, 0, 0};
    if (WENew(&none, &none, 0x1000, &instance_) != noErr) instance_ = nullptr;
  }
  if (browser != nullptr) {
    // The list is cleared and hidden while it fills, and EndSearch shows it again.
    browser->Clear();
    Err = HIViewSetVisible(browser->VIEW, false);
  }
  if (progress != nullptr) {
    SetControl32BitMinimum(progress, 0);
    SetControl32BitMaximum(progress, SInt32(fileCount_));
    SetControl32BitValue(progress, 0);
    Err = HIViewSetVisible(progress, true);
  }
  if (status != nullptr) HIViewSetText(status, CFSTR(""));
}

void TBatchFindPane::SearchFile(CFIndex index) {
  // Set before the checks below, so a file that is passed over still moves the bar on.
  if (progress != nullptr) SetControl32BitValue(progress, SInt32(index + 1));
  if (instance_ == nullptr || files == nullptr || index < 0 || index >= CFArrayGetCount(files)) return;
  const FSRef* file = FileOf(const_cast<void*>(CFArrayGetValueAtIndex(files, index)));
  if (file == nullptr) return;
  // Read as an editor reads it, so that a file that is not UTF-8 is searched
  // too and its offsets are those its editor shows. A file that cannot be
  // read is passed over.
  if (WELoadTextFile(file, kTextEncodingUTF8, nullptr, instance_) != noErr) return;
  const SInt32 length = WEGetTextLength(instance_);
  const std::string_view key = options.findText;
  // 0 means no file row yet: the row is made at the first match, so files with no match add none,
  // and a failed allocation is tried again at the next match.
  SInt32 fileItem = 0;
  SInt32 from = 0;
  // Lines are counted as the search moves on, never from the start again.
  SInt32 lineNumber = 1, counted = 0;
  SInt32 inFile = 0;
  for (;;) {
    SInt32 start = 0, end = 0;
    if (WEFind(key.data(), SInt32(key.size()), kTextEncodingUTF8, options.flags, from, length, &start, &end,
               instance_) != noErr)
      break;
    if (end <= from && end <= start) break;  // no progress: never loop in place
    from = end;
    for (; counted < start; ++counted)
      if (WEGetChar(counted, instance_) == 13) ++lineNumber;

    if (fileItem == 0 && browser != nullptr) {
      Ptr block = NewPtr(sizeof(FSRef));
      if (block != nullptr) {
        // A pointer-block copy of the FSRef, of exactly the size FileOf checks for.
        std::memcpy(block, file, sizeof(FSRef));
        fileItem = browser->NewContainer(block, SInt32(sizeof(FSRef)), kBatchFindFileItem, 0);
      }
    }
    const CFRange line = GetLineRange(start, instance_);
    Handle bytes = NewHandle(0);
    std::string text;
    // line.length holds the line's end offset, as GetLineRange returns it.
    bool streamed = bytes != nullptr && WEStreamRange(line.location, line.length, 'utf8', 0, bytes, instance_) == noErr;
    if (streamed) text.assign(*bytes, size_t(GetHandleSize(bytes)));
    if (bytes != nullptr) DisposeHandle(bytes);
    CFStringRef raw = streamed ? CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                         CFIndex(text.size()), kCFStringEncodingUTF8, false)
                               : nullptr;
    // Counted whether or not its line can be shown.
    ++occurrences;
    // inFile counts this file's matches; its first match also counts the file.
    if (++inFile == 1) ++matchedFiles;
    if (raw == nullptr) continue;  // a line that cannot be shown adds no row
    CFMutableStringRef trimmed = CFStringCreateMutableCopy(nullptr, 0, raw);
    CFRelease(raw);
    CFStringTrimWhitespace(trimmed);
    // Zeroed and then constructed in place; its size goes with it to NewItem so that MatchOf
    // accepts it later.
    auto* match = reinterpret_cast<BatchFindMatch*>(NewPtrClear(sizeof(BatchFindMatch)));
    if (match != nullptr) {
      new (match) BatchFindMatch();
      match->line = ShortUTF8(UTF8Of(trimmed));
      match->lineNumber = lineNumber;
      match->matchStart = start;
      match->matchEnd = end;
      if (browser != nullptr) browser->NewItem(match, SInt32(sizeof(BatchFindMatch)), kBatchFindTextItem, fileItem);
    }
    CFRelease(trimmed);
  }
}

void TBatchFindPane::EndSearch(Boolean completed) {
  // The beep marks only a search that ran through to its end.
  if (completed) SysBeep(1);
  if (browser != nullptr && browser->VIEW != nullptr) Err = HIViewSetVisible(browser->VIEW, true);
  if (progress != nullptr) Err = HIViewSetVisible(progress, false);
  if (status != nullptr) {
    // For example, "Found 3 occurrences in 2 files".
    const std::string text = "Found " + std::to_string(occurrences) + " occurrences in " +
                             std::to_string(matchedFiles) + " files";
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    HIViewSetText(status, s);
    if (s != nullptr) CFRelease(s);
  }
  // The file list, the text engine instance and the task are let go, whether the search ended or
  // was stopped.
  if (files != nullptr) CFRelease(files);
  files = nullptr;
  if (instance_ != nullptr) WEDispose(instance_);
  instance_ = nullptr;
  task = nullptr;
}

// ---------------------------------------------------------------------------
// The window

TBatchFindPane* ActiveBatchFindPane() {
  return dynamic_cast<TBatchFindPane*>(FrontPaneOfKind(kBatchFindWindowKind));
}

TBatchFindPane* OpenBatchFindWindow(IBNibRef nib) {
  // An open batch find window is only brought to the front, and nil is returned.
  if (TWindow* open = FrontWindowObjectOfKind(kBatchFindWindowKind); open != nullptr && open->window != nullptr) {
    SelectWindow(open->window);
    return nullptr;
  }
  auto* window = new TWindow();
  auto* pane = new TBatchFindPane();
  if (!BuildPaneWindow(window, kBatchFindWindowNibName, kBatchFindPreferenceKey, kBatchFindWindowKind, pane,
                       kBatchFindPaneNibName, nib))
    return nullptr;
  // The results list is set up only when its view is found in the pane.
  if (HIViewRef list = FindView(pane->paneView, kBatchFindResultsSignature, 128)) {
    pane->browser = new TBatchFindBrowser();
    // Its own tree, and items numbered in the order they are found.
    pane->browser->SetOptions(kBrackenrowAllocateTree | kBrackenrowLinearAutoIncrement);
    pane->browser->Create(list);
  }
  window->Show();
  return pane;
}
