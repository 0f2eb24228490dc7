/*
 * Shows an FTP server's folders as a tree in a data browser and drives listings, uploads,
 * downloads and server operations from its rows, each of which holds a packed FTPDirectoryListing
 * block. DownloadDirectory starts a listing stream, and DirectoryNotificationCallback hands the
 * result to OpenDirectory. OpenDirectory replaces the folder's rows, reopens the folders
 * remembered in fOpenFolders (saved in the preferences on Release) and stores the folder's packed
 * entries in fDirectoryCache, so a later listing of its parent refills it without asking the
 * server. Each running listing, transfer or server operation is recorded in fTransfers under a URL
 * key, and its callback removes the record when it ends. Callbacks check TBrowser::IsLive before
 * touching the browser, because a stream can outlive it.
 */
#include "TFTPBrowserUnit.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFRunLoop.h"
#include "CFString.h"
#include "CFURL.h"
#include "Drag.h"
#include "Dialogs.h"
#include "FTPUploadQueue.h"
#include "Files.h"
#include "HITheme.h"
#include "HIView.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "SCRIPTS.h"
#include "TFTPInfoUnit.h"
#include "TFTPProcessUnit.h"
#include "plinthora/Plinthora.h"

namespace {

// This is the item's position in the nib's contextual menu, not a command id. Its title becomes
// "Cancel (…)" while a stream runs.
constexpr MenuItemIndex kCancelItem = 3;
// A listing of this many entries or more gives the memory its reading used back.
constexpr size_t kFTPBigListing = 10000;

std::string Text(const Str255& s) { return s.str(); }
// Keeps at most 255 bytes, the most a short string holds; longer text loses its tail.
Str255 Cut(const std::string& s) { return Str255::FromBytes(s.data(), std::min<size_t>(s.size(), 255)); }

// The caller releases the result.
CFStringRef CreateText(const std::string& s) { return FTPCreateString(Cut(s)); }

// The name's text as the list shows it: its bytes as Mac Roman when they are
// not UTF-8.
std::string ShownName(const Str255& name) {
  CFStringRef text = FTPCreateString(name);
  // When no CFString can be made, the raw bytes are returned as they are.
  if (text == nullptr) return Text(name);
  std::string shown = UTF8FromCFString(text);
  CFRelease(text);
  return shown;
}

// Only rows of kFTPListingType hold listing blocks. Any other data type gives nil, so callers may
// pass any row.
FTPDirectoryListingPtr ListingOf(void* data, UInt32 type) {
  return type == kFTPListingType ? static_cast<FTPDirectoryListingPtr>(data) : nullptr;
}

FTPDirectoryListingPtr ListingOf(NodeInfoPtr node) {
  return node != nullptr ? ListingOf(node->DATA, node->DATATYPE) : nullptr;
}

// A listed folder's entries are kept in the directory cache, while the pane
// is connected, as one block of bytes: the entry blocks one after another
// (each tells its own length), so a folder costs the room of its entries'
// texts and no object per entry.
void AppendPackedListing(ControlRef, NodeInfoPtr node, void* bytes) {
  // Rows of other types are skipped. entry->length covers the whole block, texts included, which
  // is what FTPDirectoryListing::Read later walks by.
  if (FTPDirectoryListingPtr entry = ListingOf(node)) {
    auto* out = static_cast<std::string*>(bytes);
    const size_t at = out->size();
    out->append(reinterpret_cast<const char*>(entry), entry->length);
    const UInt32 none = 0;  // the row's node means nothing once it is gone
    // The zero is written into the appended copy, not into the live row; offsetof finds the node
    // field inside the new bytes.
    std::memcpy(out->data() + at + offsetof(FTPDirectoryListing, node), &none, sizeof none);
  }
}

// The entries of a cached folder, each a new block; none for bytes that are
// not the cache's.
std::vector<FTPDirectoryListingPtr> UnpackListings(CFDataRef data) {
  std::vector<FTPDirectoryListingPtr> entries;
  const UInt8* at = CFDataGetBytePtr(data);
  const UInt8* end = at + CFDataGetLength(data);
  // A nil from Read stops the walk, and the entries read before it are still returned. Each entry
  // is a new block that the caller hands to a row or disposes.
  while (at < end) {
    FTPDirectoryListingPtr entry = FTPDirectoryListing::Read(at, size_t(end - at));
    if (entry == nullptr) break;
    at += entry->length;
    entries.push_back(entry);
  }
  return entries;
}

// What a server operation needs when its answer arrives: the key its
// transfer was added under, the folder to list again (empty: the root) and
// a row to remove (a moved entry's).
struct OperationData {
  Str255 key;
  // The URL of the folder to list again when the answer arrives.
  Str255 relist;
  // A row id, or 0 for none; a row is only removed after a successful move.
  UInt32 removeItem;
  // Set when relist was empty at creation, so the answer lists the root instead of looking up a
  // folder.
  bool relistRoot;
};

// Runs once per operation and deletes its OperationData at the end, whether the browser is still
// live or not. An empty message means success.
void ProcessNotificationCallback(const Str31& action, const Str255& message, TFTPBrowser* browser, void* data) {
  auto* op = static_cast<OperationData*>(data);
  if (browser != nullptr && TBrowser::IsLive(browser)) {
    if (message.empty()) {
      // A moved entry's row leaves its old folder before the target folder is listed again.
      if (action == "move" && op->removeItem != 0) BrackenrowRemoveItem(browser->VIEW, SInt32(op->removeItem));
      // The folder to relist is looked up by URL anywhere in the tree. When it is no longer shown,
      // the whole view is refreshed from the root instead.
      FTPDirectoryListingPtr folder = op->relistRoot ? nullptr : browser->FindListingByURL(op->relist, 0);
      if (op->relistRoot || folder != nullptr)
        browser->DownloadDirectory(folder);
      else
        browser->Refresh(nullptr);
    }
    // The record goes whether the operation succeeded or failed, and any message is shown after
    // that.
    browser->RemoveTransfer(op->key);
    if (!message.empty()) UserNotificationDialog(message);
  } else if (!message.empty()) {
    UserNotificationDialog(message);
  }
  delete op;
}

CFStringRef CreatePathKey(const Str255& path);

void DirectoryNotificationCallback(SInt16 kind, float, CFStreamError error, TFTPStream* stream, void* data) {
  auto* browser = static_cast<TFTPBrowser*>(data);
  // The listing can end after its browser has gone, and then nothing is done.
  if (!TBrowser::IsLive(browser)) return;
  // The transfer goes under the key it was added with (empty for the root).
  Str255 key = stream->fConnection.URL;
  for (TransferDataPtr transfer : browser->fTransfers)
    if (transfer->stream == stream->GetHandle()) key = transfer->name;
  switch (kind) {
    case kFTPNotifyOpened: browser->SetStatus("Retrieving directory..."); break;
    case kFTPNotifyFinished:
      // A successful listing is what marks the browser connected, and AcceptDrag and ReceiveDrag
      // require that.
      browser->fConnected = true;
      browser->OpenDirectory(stream);
      browser->SetStatus("Idle");
      if (browser->fPane != nullptr) browser->fPane->UpdateToolbar(1);
      browser->RemoveTransfer(key);
      break;
    case kFTPNotifyFailed:
      if (FTPListingTooLarge(error)) {
        // The server is still there and the pane stays as it was; the
        // folder closes (it is not listed again with its parent) and the
        // message names it.
        browser->SetStatus("Idle");
        browser->RemoveTransfer(key);
        // The folder row is closed and its path leaves fOpenFolders, so the next listing of its
        // parent neither reopens it nor asks for it again.
        if (const UInt32 folder = stream->fConnection.item; folder != 0 && browser->VIEW != nullptr)
          CloseDataBrowserContainer(browser->VIEW, DataBrowserItemID(folder));
        if (CFStringRef path = CreatePathKey(GetURLPath(stream->fConnection.URL, true))) {
          CFSetRemoveValue(browser->fOpenFolders, path);
          CFRelease(path);
        }
        UserNotificationDialog(
            Str255(FTPListingTooLargeMessage(FTPNameOfURLText(GetURLPath(stream->fConnection.URL, true).str()))));
        break;
      }
      // Any other failure marks the browser disconnected, which stops drops, and the stream's
      // error is shown in the pane.
      browser->fConnected = false;
      browser->SetStatus("Idle");
      if (browser->fPane != nullptr) {
        browser->fPane->UpdateToolbar(2);
        browser->fPane->DisplayError(GetStreamErrorString(error));
      }
      browser->RemoveTransfer(key);
      break;
    default: break;
  }
}

struct SearchContext {
  Str255 url;
};

// Matches by the entry's whole URL; rows of other types never match.
Boolean FindBrowserListing(CFTreeRef, void* query, NodeInfoPtr node, void* data, void*) {
  auto* context = static_cast<SearchContext*>(query);
  FTPDirectoryListingPtr entry = node != nullptr ? ListingOf(data, node->DATATYPE) : nullptr;
  return entry != nullptr && entry->URL() == context->url;
}

// Item 0 means the whole tree. The walk is depth-first and stops once a node with that index is
// found; the result is nil when none has it.
CFTreeRef SubtreeOfItem(ControlRef view, UInt32 item) {
  CFTreeRef tree = BrackenrowGetTree(view);
  if (item == 0 || tree == nullptr) return tree;
  struct Find {
    SInt32 item;
    CFTreeRef found;
  } find{SInt32(item), nullptr};
  std::function<void(CFTreeRef)> walk = [&](CFTreeRef node) {
    if (find.found != nullptr) return;
    NodeInfoPtr record = BrackenrowGetNode(node);
    if (record != nullptr && record->INDEX == find.item) {
      find.found = node;
      return;
    }
    for (CFTreeRef child = CFTreeGetFirstChild(node); child != nullptr; child = CFTreeGetNextSibling(child)) walk(child);
  };
  walk(tree);
  return find.found;
}

// The names of the children of a folder item (0: the top level of the tree).
std::vector<std::string> ChildNames(ControlRef view, UInt32 item) {
  // Only listing rows are named. NewFile uses the names to pick one that is free.
  std::vector<std::string> names;
  CFTreeRef folder = SubtreeOfItem(view, item);
  if (folder == nullptr) return names;
  for (CFTreeRef child = CFTreeGetFirstChild(folder); child != nullptr; child = CFTreeGetNextSibling(child))
    if (FTPDirectoryListingPtr entry = ListingOf(BrackenrowGetNode(child))) names.push_back(std::string(entry->TextView(FTPDirectoryListing::kName)));
  return names;
}

// Paths become CFString keys in one way for both the cache dictionary and the open-folder set, so
// lookups in the two agree.
CFStringRef CreatePathKey(const Str255& path) { return CreateText(Text(path)); }

// The least width of the name column the pane gives by itself: room for a
// name of about a dozen characters beside its triangle and icon.
constexpr UInt16 kFTPNameLeastWidth = 100;

// The width of a column whose texts are as wide as sample, in the font the
// list draws its rows in, with the room the cell leaves around its text.
UInt16 ColumnWidthFor(ControlRef list, CFStringRef sample) {
  UInt16 rowHeight = 0;
  GetDataBrowserTableViewRowHeight(list, &rowHeight);
  // The font follows the row height: under 16 the label font, under 24 the small system font,
  // otherwise the views font. A row height of 18, for example, measures in the small system font.
  const ThemeFontID font = rowHeight < 16 ? kThemeLabelFont : rowHeight < 24 ? kThemeSmallSystemFont : kThemeViewsFont;
  Point size{0, 0};
  SInt16 baseline = 0;
  GetThemeTextDimensions(sample, font, kThemeStateActive, false, &size, &baseline);
  // 10 points are added for the cell's room around its text.
  return UInt16(size.h + 10);
}

OSStatus BoundsChanged(EventHandlerCallRef, EventRef, void* data) {
  static_cast<TFTPBrowser*>(data)->FitNameColumn();
  // eventNotHandledErr lets the bounds change go on to the view's other handlers.
  return eventNotHandledErr;
}

}  // namespace

// Returns base itself when it is free; otherwise the number goes after the whole name, extension
// included. Example: with "untitled.txt" and "untitled.txt.1" taken, the result is
// "untitled.txt.2".
Str63 FTPUniqueName(const Str63& base, const std::vector<std::string>& taken) {
  auto used = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
  std::string name = base.str();
  for (int n = 1; used(name); ++n) name = base.str() + "." + std::to_string(n);
  return Str63(name);
}

// --- Life ---------------------------------------------------------------------------------------

void TFTPBrowser::Create(ControlRef browser) {
  SetOptions(kBrackenrowAllocateTree | kBrackenrowSortRows | kBrackenrowColorBackground | kBrackenrowDrawOutlines);
  TFTPBrowserAbstract::Create(browser);
  SetClassString("TFTPBrowser");
  SetDisclosureColumn(kFTPNameColumn);
  BrackenrowSetDragColumn(kFTPNameColumn, VIEW);
  const EventTypeSpec bounds{kEventClassControl, kEventControlBoundsChanged};
  // Each resize of the view calls FitNameColumn on this browser.
  InstallEventHandler(GetControlEventTarget(VIEW), BoundsChanged, 1, &bounds, this, nullptr);
  // The size and date columns show their usual texts whole: the size of a
  // web page (five digits), and a date late in the day late in a year.
  SetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPSizeColumn, ColumnWidthFor(VIEW, CFSTR("88888")));
  if (CFDateRef late = CFDateCreate(nullptr, 820195199.0)) {  // 28 December 2026, 23:59:59 UTC
    // The date column is sized by the text FTPDateText gives for that moment, so the width follows
    // the date format in use.
    CFStringRef text = FTPDateText(late);
    CFRelease(late);
    if (text != nullptr) {
      SetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPDateColumn, ColumnWidthFor(VIEW, text));
      CFRelease(text);
    }
  }
  // 1 marks a width not yet fitted. FitNameColumn accepts it as its own, so the first fit always
  // happens.
  fNameWidth = 1;
  FitNameColumn();
  // The cache maps a folder path key to a CFData of packed entries; the dictionary retains both.
  fDirectoryCache = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
  fOpenFolders = CFSetCreateMutable(nullptr, 0, &kCFTypeSetCallBacks);
  if (fPreferences != nullptr) {
    // The stored value is released below, so it is owned here. Only the string items of a stored
    // array are taken; anything else is ignored.
    CFTypeRef stored = fPreferences->GetTypeValue(kFTPOpenFoldersKey);
    if (stored != nullptr && CFGetTypeID(stored) == CFArrayGetTypeID()) {
      auto array = static_cast<CFArrayRef>(stored);
      for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        CFTypeRef path = CFArrayGetValueAtIndex(array, i);
        if (path != nullptr && CFGetTypeID(path) == CFStringGetTypeID()) CFSetAddValue(fOpenFolders, path);
      }
    }
    if (stored != nullptr) CFRelease(stored);
  }
}

void TFTPBrowser::Release() {
  // The open folders are saved as an array in the set's own order before the set is released;
  // without preferences they are not kept.
  if (fPreferences != nullptr && fOpenFolders != nullptr) {
    CFIndex count = CFSetGetCount(fOpenFolders);
    std::vector<const void*> values(static_cast<size_t>(count));
    if (count > 0) CFSetGetValues(fOpenFolders, values.data());
    CFArrayRef array = CFArrayCreate(nullptr, values.data(), count, &kCFTypeArrayCallBacks);
    fPreferences->SetTypeValue(kFTPOpenFoldersKey, array);
    CFRelease(array);
  }
  // Transfers end before the cache and the set are released, and their streams lose their
  // callbacks first.
  RemoveAllTransfers();
  if (fDirectoryCache != nullptr) CFRelease(fDirectoryCache);
  fDirectoryCache = nullptr;
  if (fOpenFolders != nullptr) CFRelease(fOpenFolders);
  fOpenFolders = nullptr;
  if (fPathMenu != nullptr) ReleaseMenu(fPathMenu);
  fPathMenu = nullptr;
  TFTPBrowserAbstract::Release();
}

WindowRef TFTPBrowser::GetWindowRef() {
  if (VIEW == nullptr) return nullptr;
  WindowRef window = HIViewGetWindow(VIEW);
  // The pane's window wins over the view's when the pane has one.
  if (fPane != nullptr && fPane->GetWindow() != nullptr) window = fPane->GetWindow();
  return window;
}

void TFTPBrowser::FitNameColumn() {
  // fNameWidth 0 means the user has sized the column, and fitting stops for the rest of the
  // browser's life.
  if (VIEW == nullptr || fNameWidth == 0) return;
  UInt16 now = 0, size = 0, date = 0;
  GetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPNameColumn, &now);
  // Example: if the last fit gave 300 and the column now measures 250, the user dragged it and
  // fitting stops; if it still measures 300, the column is fitted again.
  if (now != fNameWidth && fNameWidth != 1) {
    fNameWidth = 0;  // the user's width stays
    return;
  }
  GetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPSizeColumn, &size);
  GetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPDateColumn, &date);
  HIRect frame{};
  HIViewGetFrame(VIEW, &frame);
  // The name column takes what the frame leaves after the size and date columns, never less than
  // kFTPNameLeastWidth. A 500-point view with columns of 60 and 140 gives 300; a 250-point view
  // gives 100.
  const int room = int(frame.size.width) - size - date;
  fNameWidth = UInt16(std::max<int>(kFTPNameLeastWidth, room));
  SetDataBrowserTableViewNamedColumnWidth(VIEW, kFTPNameColumn, fNameWidth);
}

// --- Transfers -----------------------------------------------------------------------------------

TransferDataPtr TFTPBrowser::AppendTransfer(const Str255& name, SInt16 kind, UInt32 item) {
  // The record is zeroed, so stream and ratio are 0 until someone sets them. RemoveTransfer or
  // RemoveAllTransfers disposes it.
  auto* transfer = reinterpret_cast<TransferDataPtr>(NewPtrClear(sizeof(TransferData)));
  if (transfer == nullptr) return nullptr;
  transfer->name = name;
  transfer->kind = kind;
  transfer->item = item;
  fTransfers.push_back(transfer);
  // position is the 1-based place at append time; removals do not renumber the others.
  transfer->position = SInt16(fTransfers.size());
  return transfer;
}

void TFTPBrowser::RemoveTransfer(const Str255& name) {
  // Only the first record with that name goes. Its row, if it has one, is redrawn so the progress
  // or ellipsis disappears.
  for (auto it = fTransfers.begin(); it != fTransfers.end(); ++it) {
    if ((*it)->name == name) {
      TransferDataPtr transfer = *it;
      fTransfers.erase(it);
      if (transfer->item != 0 && VIEW != nullptr) BrackenrowUpdateItem(SInt32(transfer->item), VIEW);
      DisposePtr(reinterpret_cast<Ptr>(transfer));
      break;
    }
  }
  // The animation counter restarts once no transfer is left.
  if (fTransfers.empty()) fAnimationCounter = 0;
}

void TFTPBrowser::RemoveAllTransfers() {
  for (TransferDataPtr transfer : fTransfers) {
    // Nothing of a stream that still runs may call back into the browser.
    if (TFTPStream* stream = TFTPStream::FromHandle(transfer->stream)) {
      stream->SetCallback(nullptr, nullptr);
      // The callback is cleared before Terminate, so any notice the ending raises reaches no one.
      stream->Terminate();
    }
    DisposePtr(reinterpret_cast<Ptr>(transfer));
  }
  fTransfers.clear();
  fAnimationCounter = 0;
}

TransferDataPtr TFTPBrowser::GetTransferOfEntry(FTPDirectoryListingPtr entry) {
  // A record belongs to an entry when its key equals the entry's URL; root listings, kept under an
  // empty key, match no row.
  if (entry == nullptr || fTransfers.empty()) return nullptr;
  const Str255 url = entry->URL();
  for (TransferDataPtr transfer : fTransfers)
    if (transfer->name == url) return transfer;
  return nullptr;
}

TransferDataPtr TFTPBrowser::GetTransfer(const Str255& name) {
  for (TransferDataPtr transfer : fTransfers)
    if (transfer->name == name) return transfer;
  return nullptr;
}

void TFTPBrowser::UpdateProgress(TFTPStream* stream, float ratio) {
  if (stream == nullptr) return;
  if (TransferDataPtr transfer = GetTransfer(stream->fConnection.URL)) {
    // Records added without a stream, such as an upload's, get the stream's handle here, so Cancel
    // and the contextual menu can reach it.
    transfer->stream = stream->GetHandle();
    transfer->ratio = ratio;
  }
  // Example: a ratio of 0.437 shows "Transfering... (43%)"; the percent is truncated, not rounded.
  SetStatus(Str255("Transfering... (" + std::to_string(int(ratio * 100)) + "%)"));
}

void TFTPBrowser::SetStatus(const Str255& text) {
  // fStatusItem 0 or less means the toolbar has no status item to write into.
  if (fToolbar != nullptr && fStatusItem > 0) ToolbarSetItemText(fToolbar, fStatusItem, text);
  if (VIEW != nullptr) HIViewSetNeedsDisplay(VIEW, true);
  if (fToolbar != nullptr) HIViewSetNeedsDisplay(fToolbar, true);
}

void TFTPBrowser::EventLoopTimer() {
  if (fTransfers.empty()) return;
  // The counter moves on once per tick while any transfer runs, and every transfer row is redrawn.
  ++fAnimationCounter;
  for (TransferDataPtr transfer : fTransfers)
    if (transfer->item != 0) BrackenrowUpdateItem(SInt32(transfer->item), VIEW);
}

// --- Listing -------------------------------------------------------------------------------------

void TFTPBrowser::DownloadDirectory(FTPDirectoryListingPtr entry) {
  auto* stream = new TFTPStream();
  // The listing is tied to the row it fills, either the entry's row or fFocusItem for the top.
  // OpenDirectory reads it back from fConnection.item.
  const UInt32 item = entry != nullptr ? entry->node : fFocusItem;
  stream->fConnection.item = item;
  stream->SetCallback(DirectoryNotificationCallback, this);
  const Str255 url = entry != nullptr ? entry->URL() : fConnection.URL;
  CFStringRef u = FTPCreateString(url), n = FTPCreateString(fConnection.userName),
              p = FTPCreateString(fConnection.password);
  const FTPStreamHandle handle = stream->GetHandle();
  if (stream->DirectoryListing(u, n, p)) {
    // A root listing is recorded under an empty name; DirectoryNotificationCallback finds it by
    // its stream handle. Nothing is recorded when the listing did not start.
    if (TransferDataPtr transfer = AppendTransfer(entry != nullptr ? entry->URL() : Str255(), kFTPTransferListing, item))
      transfer->stream = handle;
    SetStatus("Connecting...");
  }
  // The three strings are released whether the listing started or not.
  for (CFTypeRef r : {CFTypeRef(u), CFTypeRef(n), CFTypeRef(p)})
    if (r != nullptr) CFRelease(r);
}

// Refills a folder row from its cached bytes without asking the server. All entries go in with one
// append, and each row owns its copy.
void TFTPBrowser::InsertDirectoryCache(UInt32 item, CFDataRef children) {
  std::vector<FTPDirectoryListingPtr> entries = UnpackListings(children);
  std::vector<BrackenrowNewItem> items;
  items.reserve(entries.size());
  for (FTPDirectoryListingPtr copy : entries)
    items.push_back(BrackenrowNewItem{copy, SInt32(copy->length), Boolean(copy->type == 4)});
  std::vector<SInt32> ids(items.size(), 0);
  BrackenrowAppendItems(items.data(), UInt32(items.size()), kFTPListingType, 1, SInt32(item), VIEW, ids.data());
  // An entry that got no row is freed. The others learn their row id, which AppendPackedListing
  // clears again in the cached copy.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (ids[i] == 0)
      DisposePtr(reinterpret_cast<Ptr>(entries[i]));
    else
      entries[i]->node = UInt32(ids[i]);
  }
}

void TFTPBrowser::OpenDirectory(TFTPStream* stream) {
  // The listing is taken from the stream here; a nil fListings leaves the view as it is.
  if (stream == nullptr || stream->fListings == nullptr || VIEW == nullptr) return;
  const UInt32 folder = stream->fConnection.item;
  // Folder 0 is the top, and the whole tree is cleared. For any other folder only its children go,
  // and all rows go first when that folder is the focused row.
  if (folder == 0) {
    BrackenrowClear(VIEW);
  } else {
    if (UInt32(BrackenrowGetFocusItem(VIEW)) == folder) BrackenrowRemoveAll(VIEW);
    BrackenrowClearContainer(VIEW, SInt32(folder));
  }
  std::vector<DataBrowserItemID> select;
  std::vector<FTPDirectoryListingPtr> toList;
  std::vector<SInt32> toOpen;
  // The rows take the stream's entries over, and the whole listing goes in
  // with one append.
  std::vector<FTPDirectoryListingPtr> copies = stream->TakeListings();
  std::vector<BrackenrowNewItem> items;
  items.reserve(copies.size());
  size_t kept = 0;
  for (FTPDirectoryListingPtr entry : copies) {
    if (entry == nullptr) continue;
    // Names that are empty or start with a dot, "." and ".." among them, are freed. The kept
    // entries are packed to the front so that copies, items and ids stay aligned by index.
    if (const std::string_view name = entry->TextView(FTPDirectoryListing::kName); name.empty() || name[0] == '.') {
      DisposePtr(reinterpret_cast<Ptr>(entry));
      continue;
    }
    copies[kept++] = entry;
    items.push_back(BrackenrowNewItem{entry, SInt32(entry->length), Boolean(entry->type == 4)});
  }
  copies.resize(kept);
  std::vector<SInt32> ids(items.size());
  // The parent is the folder row, or 0 for the top.
  BrackenrowAppendItems(items.data(), UInt32(items.size()), kFTPListingType, 1, SInt32(folder), VIEW, ids.data());
  for (size_t i = 0; i < copies.size(); ++i) {
    FTPDirectoryListingPtr copy = copies[i];
    const SInt32 item = ids[i];
    if (item == 0) {  // no row was made: the entry is nobody's
      DisposePtr(reinterpret_cast<Ptr>(copy));
      continue;
    }
    copy->node = UInt32(item);
    // A folder whose path is cached is refilled from the cache at once and reopened if it was
    // open. One that is not cached but is remembered as open is listed anew. Other folders stay
    // empty until they are opened.
    if (copy->type == 4) {
      CFStringRef path = CreatePathKey(GetListingPath(copy));
      CFTypeRef cached = path != nullptr ? CFDictionaryGetValue(fDirectoryCache, path) : nullptr;
      if (cached != nullptr && CFGetTypeID(cached) == CFDataGetTypeID()) {
        InsertDirectoryCache(UInt32(item), static_cast<CFDataRef>(cached));
        if (path != nullptr && CFSetContainsValue(fOpenFolders, path)) toOpen.push_back(item);
      } else if (path != nullptr && CFSetContainsValue(fOpenFolders, path)) {
        toList.push_back(copy);
        toOpen.push_back(item);
      }
      if (path != nullptr) CFRelease(path);
    }
    // fSelectionName, set by NewFile, selects the row with that name once its folder is listed,
    // and is cleared after use.
    if (!fSelectionName.empty() && copy->TextView(FTPDirectoryListing::kName) == fSelectionName.view()) select.push_back(DataBrowserItemID(item));
  }
  // Folders are opened and listings started only after the loop, when every row has its id.
  for (SInt32 item : toOpen) OpenDataBrowserContainer(VIEW, DataBrowserItemID(item));
  for (FTPDirectoryListingPtr entry : toList) DownloadDirectory(entry);
  if (!select.empty()) {
    SetDataBrowserSelectedItems(VIEW, UInt32(select.size()), select.data(), kDataBrowserItemsAssign);
    RevealDataBrowserItem(VIEW, select.front(), kFTPNameColumn, kDataBrowserRevealOnly);
    fSelectionName.Clear();
  }
  // A folder's entries are kept for when its parent is listed again; the
  // top of the tree has no parent shown (a jump elsewhere empties the cache).
  if (CFStringRef path = folder != 0 ? CreatePathKey(GetURLPath(stream->fConnection.URL, true)) : nullptr) {
    std::string bytes;
    // The folder's rows are packed into one byte string, in any state, including rows just
    // refilled from the cache.
    BrackenrowApplyFunction(VIEW, AppendPackedListing, SInt32(folder), kDataBrowserItemAnyState, false, &bytes);
    CFDataRef children = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
    if (children != nullptr) {
      CFDictionarySetValue(fDirectoryCache, path, children);
      CFRelease(children);
    }
    CFRelease(path);
  }
  HIViewSetNeedsDisplay(VIEW, true);
  // What the listing's reading left free goes back to the system: a big
  // folder's parse leaves as much again in freed blocks.
  if (copies.size() >= kFTPBigListing) malloc_trim(0);
}

// A folder refreshes itself, and a file refreshes its parent folder. No entry, or a file at the
// top, means the root listing.
void TFTPBrowser::Refresh(NodeInfoPtr node) {
  FTPDirectoryListingPtr entry = ListingOf(node);
  if (entry == nullptr) {
    DownloadDirectory(nullptr);
  } else if (entry->type == 4) {
    DownloadDirectory(entry);
  } else if (NodeInfoPtr parent = BrackenrowGetNodeParent(node->INDEX, VIEW); ListingOf(parent) != nullptr) {
    DownloadDirectory(ListingOf(parent));
  } else {
    DownloadDirectory(nullptr);
  }
}

void TFTPBrowser::DownloadPath(const Str255& path) {
  // The path is one on the server: it follows the server's own root.
  std::string url = Text(fConnection.URL);
  if (fPane != nullptr) {
    url = "ftp://" + EncodeFTPServerHost(fPane->fServer.Host) + "/";
  } else if (size_t slash = url.find('/', 6); slash != std::string::npos) {
    url.erase(slash + 1);
  }
  std::string p = Text(path);
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  // Example: "/docs/web" becomes "docs/web/" before FTPURLName adds it to the server URL.
  if (!p.empty() && p.back() != '/') p += '/';
  fConnection.URL = Cut(url + FTPURLName(p));
  // Everything tied to the old view is reset before the new root listing starts.
  BrackenrowClear(VIEW);
  fFocusItem = 0;
  fSelectionName.Clear();
  CFDictionaryRemoveAllValues(fDirectoryCache);
  if (fPane != nullptr) {
    // The pane's path components are rebuilt from the new URL.
    ExplodeURL(fConnection.URL, fPane->fPathComponents);
  }
  DownloadDirectory(nullptr);
}

FTPDirectoryListingPtr TFTPBrowser::FindListingByURL(const Str255& url, UInt32 item) {
  // item limits the search to that folder's subtree, and 0 means the whole tree. The result is nil
  // when the item is not found.
  CFTreeRef tree = SubtreeOfItem(VIEW, item);
  if (tree == nullptr) return nullptr;
  SearchContext context{url};
  CFTreeRef found = BrackenrowSearch(tree, FindBrowserListing, &context, nullptr);
  return found != nullptr ? ListingOf(BrackenrowGetNode(found)) : nullptr;
}

// --- Files ----------------------------------------------------------------------------------------

void TFTPBrowser::Download(FTPDirectoryListingPtr entry) {
  if (entry == nullptr) return;
  WindowRef window = GetWindowRef();
  // The file is not fetched here: an open command with its URL goes to the window's event target.
  SendFTPOpenCommand(entry->URL(), window != nullptr ? GetWindowEventTarget(window) : nullptr);
}

void TFTPBrowser::OpenDocument(TDocument* document) {
  WindowRef window = GetWindowRef();
  EventRef event = CreateCommandEvent(kFTPCommandOpenDocument);
  if (event == nullptr) return;
  // The document pointer itself travels in the event for whoever handles the command.
  SetEventParameter(event, kEventParamFTPDocument, typeVoidPtr, sizeof document, &document);
  // Without a window the command goes to the application.
  SendEventToEventTarget(event, window != nullptr ? GetWindowEventTarget(window) : GetApplicationEventTarget());
  ReleaseEvent(event);
}

namespace {

// A file dropped on the pane, from its place in the upload queue to its end.
struct DropUpload {
  TFTPBrowser* browser;
  Str255 url;  // the key of its transfer
};

// A DropUpload lives from the moment Upload queues the file until the finished or failed event
// deletes it. Opened and progress events only update a browser that is still live.
void DropUploadCallback(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
  auto* drop = static_cast<DropUpload*>(data);
  TFTPBrowser* browser = TBrowser::IsLive(drop->browser) ? drop->browser : nullptr;
  if (kind == kFTPNotifyOpened || kind == kFTPNotifyProgress) {
    if (browser == nullptr) return;
    if (kind == kFTPNotifyOpened)
      browser->SetStatus("Transfering...");
    else
      browser->UpdateProgress(stream, ratio);
    return;
  }
  // Other kinds are ignored and leave the data alone.
  if (kind != kFTPNotifyFinished && kind != kFTPNotifyFailed) return;
  // The key is copied before the data is deleted.
  const Str255 url = drop->url;
  delete drop;
  if (browser == nullptr) return;
  TransferDataPtr transfer = browser->GetTransfer(url);
  FTPDirectoryListingPtr entry = nullptr;
  if (transfer != nullptr && transfer->item != 0)
    entry = ListingOf(BrackenrowGetNodeAtIndex(SInt32(transfer->item), browser->VIEW));
  if (kind == kFTPNotifyFinished) {
    // A placeholder row (type -1) becomes a file row (type 8) with the size the stream moved; a
    // row that already existed is left as it was.
    if (entry != nullptr && entry->type == -1) {
      entry->type = 8;
      if (stream != nullptr) entry->size = stream->fTotalSize;
    }
  } else if (entry != nullptr && entry->type == -1) {
    // A failed upload leaves no placeholder row behind.
    BrackenrowRemoveItem(browser->VIEW, SInt32(transfer->item));
  }
  browser->SetStatus("Idle");
  browser->RemoveTransfer(url);
  if (kind == kFTPNotifyFailed)
    UserNotificationDialog(Str255(ShortUTF8("FTP Error: " + std::to_string(error.error) + " (" +
                                            Text(GetTransferErrorString(error, stream)) + ") " +
                                            FTPUploadOutcome(stream))));
}

}  // namespace

// Queues the upload and shows a row for it at once: the existing row for the same URL, or a
// placeholder of type -1 until the upload ends.
void TFTPBrowser::Upload(const Str255& folderURL, UInt32 item, const FSRef& file) {
  const std::string fileName = FSGetFullName(file);
  // The transfer's key: the destination as the streams name it, blanks and all.
  const std::string shown = FTPShownDestination(Text(folderURL), fileName);
  // The key is cut to 255 bytes. The same text is what DropUploadCallback and FindListingByURL
  // look for.
  const Str255 url = Str255::FromBytes(shown.data(), std::min<size_t>(shown.size(), 255));
  auto* drop = new DropUpload{this, url};
  FTPUploadRequest request;
  request.folderURL = Text(folderURL);
  request.file = file;
  request.user = fConnection.userName;
  request.password = fConnection.password;
  request.callback = DropUploadCallback;
  request.data = drop;
  // A result of 0 means the queue did not take the file. The drop data is freed, and no row or
  // record is made.
  if (FTPQueueUpload(request) == 0) {
    delete drop;
    UserNotificationDialog(Str255("There was an error uploading " + fileName + " to " + Text(folderURL)));
    return;
  }
  FTPDirectoryListingPtr entry = FindListingByURL(url, item);
  UInt32 row = entry != nullptr ? entry->node : 0;
  if (entry == nullptr) {
    FTPListingFields placeholder;
    placeholder.URL = url;
    placeholder.name = Cut(fileName);
    placeholder.type = -1;
    placeholder.parentName = Str63("/");
    if (FTPDirectoryListingPtr copy = FTPDirectoryListing::Create(placeholder)) {
      // row stays 0 when the block cannot be made, so the record has no row to redraw.
      row = UInt32(NewItem(copy, SInt32(copy->length), kFTPListingType, SInt32(item)));
      copy->node = row;
    }
  }
  AppendTransfer(url, kFTPTransferUpload, row);
  SetStatus("Connecting...");
}

// --- Server operations -----------------------------------------------------------------------------

void TFTPBrowser::StartOperation(FTPDirectoryListingPtr entry, const Str255& key, const Str255& relist,
                                 UInt32 removeItem, const std::function<void(TFTPProcess*)>& run) {
  // relistRoot is fixed now: an empty relist URL means the answer lists the root.
  auto* op = new OperationData{key, relist, removeItem, relist.empty()};
  auto* process = new TFTPProcess();
  process->SetBrowser(this);
  process->SetCallback(ProcessNotificationCallback, op);
  process->SetConnection(fConnection);
  // The record is added before the operation starts, so its answer can find it under key.
  AppendTransfer(key, kFTPTransferServer, entry != nullptr ? entry->node : 0);
  run(process);
}

// The URL of the folder an entry lies in; empty when that is the root.
static Str255 ParentFolderURL(TFTPBrowser* browser, FTPDirectoryListingPtr entry) {
  // An entry at the top has a parent that is not a listing and gets an empty URL, which
  // StartOperation turns into a root relist.
  if (entry == nullptr) return Str255();
  NodeInfoPtr parent = BrackenrowGetNodeParent(SInt32(entry->node), browser->VIEW);
  FTPDirectoryListingPtr folder = ListingOf(parent);
  return folder != nullptr ? folder->URL() : Str255();
}

void TFTPBrowser::Delete(FTPDirectoryListingPtr entry) {
  if (entry == nullptr) return;
  const Str255 path = GetListingPath(entry);
  const bool folder = entry->type == 4;
  // The lambda captures path and folder by reference. StartOperation calls it before returning,
  // while they still exist.
  StartOperation(entry, entry->URL(), ParentFolderURL(this, entry), 0, [&](TFTPProcess* p) {
    if (folder)
      p->DeleteDirectory(path);
    else
      p->DeleteFile(path);
  });
}

void TFTPBrowser::Rename(FTPDirectoryListingPtr entry, const Str63& name) {
  if (entry == nullptr || name.empty()) return;
  // Rename works on the path taken from the URL, and the parent folder is listed again afterwards.
  const Str255 path = GetURLPath(entry->URL(), false);
  StartOperation(entry, entry->URL(), ParentFolderURL(this, entry), 0,
                 [&](TFTPProcess* p) { p->Rename(path, name); });
}

void TFTPBrowser::Move(FTPDirectoryListingPtr entry, FTPDirectoryListingPtr target) {
  // Only a folder can be a target, and no entry moves onto itself.
  if (entry == nullptr || target == nullptr || target->type != 4 || entry == target) return;
  const Str255 path = GetURLPath(entry->URL(), false);
  const Str255 where = GetURLPath(target->URL(), false);
  // A folder never goes inside itself.
  if (entry->type == 4 && Text(GetListingPath(target)).rfind(Text(GetListingPath(entry)), 0) == 0) return;
  // The entry's row id goes in as removeItem, so on success the row leaves its old folder and the
  // target is listed again.
  StartOperation(entry, entry->URL(), target->URL(), entry->node, [&](TFTPProcess* p) { p->Move(path, where); });
}

void TFTPBrowser::NewFile(NodeInfoPtr node, Boolean folder) {
  // A file row is replaced by its parent folder. With no parent, or no row at all, the focused
  // folder is used, and 0 means the top.
  FTPDirectoryListingPtr target = ListingOf(node);
  if (target != nullptr && target->type != 4) {
    target = ListingOf(BrackenrowGetNodeParent(node->INDEX, VIEW));
    if (target == nullptr && fFocusItem != 0) target = ListingOf(BrackenrowGetNodeAtIndex(SInt32(fFocusItem), VIEW));
  } else if (target == nullptr && fFocusItem != 0) {
    target = ListingOf(BrackenrowGetNodeAtIndex(SInt32(fFocusItem), VIEW));
  }
  const UInt32 folderItem = target != nullptr ? target->node : 0;
  // Example: a folder that already holds "untitled.txt" gets "untitled.txt.1".
  const Str63 name = FTPUniqueName(folder ? Str63("untitled_folder") : Str63("untitled.txt"), ChildNames(VIEW, folderItem));
  std::string folderPath = target != nullptr ? Text(GetURLPath(target->URL(), false)) : Text(GetURLPath(fConnection.URL, false));
  // A trailing slash is dropped first, so exactly one slash comes before the name.
  if (!folderPath.empty() && folderPath.back() == '/') folderPath.pop_back();
  const Str255 path = Cut(folderPath + "/" + name.str());
  // The record's key is the new item's URL inside the target.
  const Str255 key = Cut(Text(target != nullptr ? target->URL() : fConnection.URL) + FTPURLName(name.str()));
  StartOperation(target, key, target != nullptr ? target->URL() : Str255(), 0, [&](TFTPProcess* p) {
    if (folder)
      p->NewDirectory(path);
    else
      p->NewFile(path);
  });
  // The new name is selected when the target folder is listed again.
  SetSelection(name);
}

// --- Focus -----------------------------------------------------------------------------------------

void TFTPBrowser::SetFocusPath(const Str255& path) { fFocusPath = path; }
void TFTPBrowser::SetFocusItem(UInt32 item) { fFocusItem = item; }
void TFTPBrowser::SetSelection(const Str63& name) { fSelectionName = name; }

void TFTPBrowser::SetFocus(UInt32 item, const Str255& path) {
  // An empty path keeps the previous fFocusPath.
  if (!path.empty()) fFocusPath = path;
  fFocusItem = item;
  if (fPathMenu == nullptr) CreateNewMenu(0, 0, &fPathMenu);
  if (fPathMenu == nullptr) return;
  // The menu is rebuilt from scratch; fPathMenuPaths keeps item i's folder path at index i-1.
  DeleteMenuItems(fPathMenu, 1, CountMenuItems(fPathMenu));
  fPathMenuPaths.clear();
  UInt32 indent = 0;
  auto add = [&](const std::string& title, const std::string& folderPath) {
    MenuItemIndex index = 0;
    CFStringRef text = CreateText(title);
    AppendMenuItemTextWithCFString(fPathMenu, text, 0, kHICommandFocusBrowser, &index);
    if (text != nullptr) CFRelease(text);
    SetMenuItemIconRef(fPathMenu, index, kSystemIconsCreator, kGenericFolderIcon);
    // Each item is indented one step more than the one before.
    SetMenuItemIndent(fPathMenu, index, indent++);
    fPathMenuPaths.push_back(folderPath);
  };
  // The focused folder and its ancestors inside the tree.
  if (item != 0)
    if (CFArrayRef parents = BrackenrowCreateParentArray(SInt32(item), VIEW)) {
      for (CFIndex i = 0; i < CFArrayGetCount(parents); ++i) {
        auto node = static_cast<NodeInfoPtr>(const_cast<void*>(CFArrayGetValueAtIndex(parents, i)));
        if (FTPDirectoryListingPtr entry = ListingOf(node)) add(Text(entry->name()), Text(GetURLPath(entry->URL(), true)));
      }
      CFRelease(parents);
    }
  // Then the folders of the pane's current path, deepest first.
  std::string current = Text(GetURLPath(fConnection.URL, true));
  std::vector<std::string> parts;
  // Example: "/pub/docs/" gives the parts pub and docs, then the items docs ("/pub/docs/") and pub
  // ("/pub/").
  for (size_t at = 1; at < current.size();) {
    size_t next = current.find('/', at);
    if (next == std::string::npos) next = current.size();
    if (next > at) parts.push_back(current.substr(at, next - at));
    at = next + 1;
  }
  for (size_t i = parts.size(); i > 0; --i) {
    std::string p = "/";
    for (size_t j = 0; j < i; ++j) p += parts[j] + "/";
    add(parts[i - 1], p);
  }
  // A root item ends the menu unless the last path added is already "/".
  if (fPathMenuPaths.empty() || fPathMenuPaths.back() != "/") add("/", "/");
  // The first item is checked as the current one.
  CheckMenuItem(fPathMenu, 1, true);
  if (fToolbar != nullptr) HIViewSetNeedsDisplay(fToolbar, true);
}

void TFTPBrowser::FocusGoBack() {
  if (VIEW == nullptr) return;
  // One folder up, never above the server's root folder.
  std::string current = Text(GetURLPath(fConnection.URL, true));
  // The root is the path of the server's own URL from the pane, or "/" without a pane.
  const std::string root = fPane != nullptr ? Text(GetURLPath(Cut(GetFTPServerURL(fPane->fServer, "")), true)) : "/";
  // Example: with root "/", "/pub/docs/" becomes "/pub/". A path no longer than the root stays.
  if (current.size() <= root.size()) return;
  // The trailing slash goes first, so rfind finds the slash before the last name.
  current.pop_back();
  current.erase(current.rfind('/') + 1);
  DownloadPath(Cut(current));
  HIViewSetNeedsDisplay(VIEW, true);
}

// --- Rows ------------------------------------------------------------------------------------------

void TFTPBrowser::SetItemData(void* data, UInt32 type, DataBrowserItemID, DataBrowserPropertyID property,
                              DataBrowserItemDataRef itemData) {
  FTPDirectoryListingPtr entry = ListingOf(data, type);
  if (entry == nullptr) return;
  std::string text;
  switch (property) {
    case kFTPNameColumn: {
      IconRef icon = GetFTPListingIcon(entry);
      if (icon != nullptr) {
        SetDataBrowserItemDataIcon(itemData, icon);
        ReleaseIconRef(icon);
      }
      // The name stays whole; a listing under way shows an ellipsis after it
      // and a file on its way shows its progress in the size column.
      text = std::string(entry->TextView(FTPDirectoryListing::kName));
      if (TransferDataPtr transfer = GetTransferOfEntry(entry))
        if (transfer->kind != kFTPTransferDownload && transfer->kind != kFTPTransferUpload) text += " …";
      break;
    }
    case kFTPSizeColumn:
      // A file on its way shows its percent, clamped to 0..100. Other file rows show their size,
      // and folders show nothing.
      if (TransferDataPtr transfer = GetTransferOfEntry(entry);
          transfer != nullptr && (transfer->kind == kFTPTransferDownload || transfer->kind == kFTPTransferUpload))
        text = std::to_string(std::clamp(int(transfer->ratio * 100), 0, 100)) + "%";
      else if (entry->type == 8)
        text = std::to_string(entry->size);
      break;
    case kFTPDateColumn:
      if (entry->type == 8) text = std::string(entry->TextView(FTPDirectoryListing::kDate));
      break;
    // Other properties are left to the view's defaults.
    default: return;
  }
  CFStringRef s = CreateText(text);
  if (s != nullptr) {
    SetDataBrowserItemDataText(itemData, s);
    CFRelease(s);
  }
}

// Rows sort by name alone. A row that is not a listing, on either side, compares as not less.
Boolean TFTPBrowser::CompareItem(NodeInfoPtr a, NodeInfoPtr b, DataBrowserPropertyID) {
  FTPDirectoryListingPtr one = ListingOf(a), two = ListingOf(b);
  if (one == nullptr || two == nullptr) return false;
  return CompareStringAlphaOrder(one->name(), two->name());
}

void TFTPBrowser::ItemNotification(void* data, UInt32 type, DataBrowserItemID item,
                                   DataBrowserItemNotification message) {
  FTPDirectoryListingPtr entry = ListingOf(data, type);
  if (entry == nullptr) return;
  // Only these messages want the entry's path (a listing adds many rows).
  if (message != kDataBrowserItemDoubleClicked && message != kDataBrowserContainerOpened &&
      message != kDataBrowserContainerClosed)
    return;
  // One path key serves all three messages and is released at the end.
  CFStringRef path = CreatePathKey(GetListingPath(entry));
  switch (message) {
    case kDataBrowserItemDoubleClicked:
      if (entry->type == 4) {
        DataBrowserItemState state = 0;
        GetDataBrowserItemState(VIEW, item, &state);
        if (!(state & kDataBrowserContainerIsOpen)) OpenDataBrowserContainer(VIEW, item);
        // A cached folder has already been refilled with its parent, so only an uncached one is
        // listed here.
        if (path == nullptr || CFDictionaryGetValue(fDirectoryCache, path) == nullptr) DownloadDirectory(entry);
      } else if (GetTransfer(entry->URL()) != nullptr) {
        // A file that already has a record is not asked for twice.
        UserNotificationDialog("The requested file is already queued for download.");
      } else {
        Download(entry);
      }
      break;
    case kDataBrowserContainerOpened:
      // The open folder is remembered for the next listing and, through the preferences, for the
      // next session.
      if (path != nullptr && entry->type == 4) CFSetAddValue(fOpenFolders, path);
      // A folder whose listing is already running is not listed twice.
      if (path != nullptr && CFDictionaryGetValue(fDirectoryCache, path) == nullptr && GetTransfer(entry->URL()) == nullptr)
        DownloadDirectory(entry);
      break;
    case kDataBrowserContainerClosed:
      if (path != nullptr) CFSetRemoveValue(fOpenFolders, path);
      break;
    default: break;
  }
  if (path != nullptr) CFRelease(path);
}

// --- Commands --------------------------------------------------------------------------------------

void TFTPBrowser::ProcessSelectionCommand(NodeInfoPtr node, const HICommand& command, EventRef, SInt32& status) {
  FTPDirectoryListingPtr entry = ListingOf(node);
  switch (command.commandID) {
    case kFTPCommandNewFolder: NewFile(node, true); break;
    case kFTPCommandNewFile: NewFile(node, false); break;
    case kFTPCommandDelete: {
      // Every selected entry, or the one asked about; one question for all.
      std::vector<FTPListingFields> victims = SelectedEntries();
      // With nothing selected, the row the command was aimed at is used.
      if (victims.empty() && entry != nullptr) victims.push_back(entry->Fields());
      if (victims.empty()) return;
      if (ConfirmRemoteDelete(victims))
        for (const FTPListingFields& victim : victims)
          if (FTPDirectoryListingPtr found = FindListingByURL(victim.URL, 0)) Delete(found);
      break;
    }
    case kFTPCommandRefresh: Refresh(node); break;
    case kFTPCommandInfo:
      if (entry == nullptr) return;
      OpenFTPInfo(this, entry);
      break;
    case kFTPCommandCancel:
      if (entry == nullptr) return;
      if (TransferDataPtr transfer = GetTransfer(entry->URL())) {
        // The stream is ended by its handle, and its record goes at once; anything the stream
        // reports afterwards finds no record.
        TFTPStream::TerminateHandle(transfer->stream);
        RemoveTransfer(entry->URL());
        SetStatus("Idle");
      }
      break;
    default: return;
  }
  // Only handled commands set noErr; the early returns leave status as it came in.
  status = noErr;
}

std::vector<FTPListingFields> TFTPBrowser::SelectedEntries() {
  std::vector<FTPListingFields> entries;
  if (VIEW == nullptr) return entries;
  Handle items = NewHandle(0);
  if (items == nullptr) return entries;
  if (GetDataBrowserItems(VIEW, kDataBrowserNoItem, true, kDataBrowserItemIsSelected, items) == noErr) {
    // The handle holds the item ids back to back, so the count is its size divided by one id.
    const Size count = GetHandleSize(items) / Size(sizeof(DataBrowserItemID));
    for (Size i = 0; i < count; ++i) {
      DataBrowserItemID item = 0;
      std::memcpy(&item, *items + i * Size(sizeof item), sizeof item);
      if (FTPDirectoryListingPtr entry = ListingOf(BrackenrowGetNodeAtIndex(SInt32(item), VIEW)))
        entries.push_back(entry->Fields());
    }
  }
  DisposeHandle(items);
  return entries;
}

Boolean ConfirmRemoteDelete(const std::vector<FTPListingFields>& entries) {
  if (entries.empty()) return false;
  const std::string question = entries.size() == 1
                                   ? "Delete \"" + ShownName(entries.front().name) + "\" from the server?"
                                   : "Delete " + std::to_string(entries.size()) + " items from the server?";
  // Return keeps the files: deleting takes a click.
  return ConfirmByClick(question, "This cannot be undone.", "Delete");
}

MenuRef TFTPBrowser::GetContextualMenu(ItemArrayHandle items, SInt16 count) {
  MenuRef menu = nullptr;
  // The menu is built from the nib on each call, and the caller owns it.
  if (CreateMenuFromNib(ApplicationNib, CFSTR("FTP Contextual Menu"), &menu) != noErr || menu == nullptr)
    return nullptr;
  auto setEnabled = [&](MenuCommand command, bool enabled) {
    MenuItemIndex index = 0;
    if (GetIndMenuItemWithCommandID(menu, command, 1, nullptr, &index) != noErr || index == 0) return;
    if (enabled)
      EnableMenuItem(menu, index);
    else
      DisableMenuItem(menu, index);
  };
  // Cancel starts disabled and is enabled only for a single row that has a record.
  setEnabled(kFTPCommandCancel, false);
  NodeInfoPtr node = nullptr;
  // The last of the clicked items decides.
  if (items != nullptr && count > 0) node = BrackenrowGetNodeAtIndex(SInt32((*items)[count - 1]), VIEW);
  FTPDirectoryListingPtr entry = ListingOf(node);
  if (entry == nullptr) {
    setEnabled(kFTPCommandDelete, false);
    setEnabled(kFTPCommandInfo, false);
  } else if (count == 1) {
    // With a live stream, the item shows its progress text and Delete is off. With a record but no
    // stream, such as a server operation, every other command is off and Cancel stays on.
    if (TransferDataPtr transfer = GetTransfer(entry->URL())) {
      if (TFTPStream* stream = TFTPStream::FromHandle(transfer->stream)) {
        CFStringRef title = CreateText("Cancel (" + Text(stream->GetFileRatioString()) + ")");
        SetMenuItemTextWithCFString(menu, kCancelItem, title);
        if (title != nullptr) CFRelease(title);
        setEnabled(kFTPCommandCancel, true);
        setEnabled(kFTPCommandDelete, false);
      } else {
        for (MenuCommand c : {kFTPCommandNewFolder, kFTPCommandNewFile, kFTPCommandDelete, kFTPCommandRefresh,
                              kFTPCommandInfo})
          setEnabled(c, false);
        setEnabled(kFTPCommandCancel, true);
      }
    }
  }
  SetContextualMenuFont(menu);
  return menu;
}

void TFTPBrowser::SelectContextualMenu(NodeInfoPtr node, MenuRef menu, SInt16, UInt16 menuItem) {
  MenuCommand command = 0;
  if (GetMenuItemCommandID(menu, menuItem, &command) != noErr) return;
  // The menu's choice also goes out as a command, which the pane hands to
  // the selection; only cancelling a transfer is the browser's own.
  if (command != kFTPCommandCancel) return;
  HICommand hiCommand{};
  hiCommand.commandID = command;
  SInt32 status = eventNotHandledErr;
  // status is not read afterwards; only the command's effect counts.
  ProcessSelectionCommand(node, hiCommand, nullptr, status);
}

// --- Drags -----------------------------------------------------------------------------------------

Boolean TFTPBrowser::AcceptDrag(NodeInfoPtr, DragRef, void* data, FlavorType type) {
  // Nothing is accepted until a listing has succeeded. Rows of this browser are always accepted,
  // and Finder files only when their spec yields a reference.
  if (!fConnected || data == nullptr) return false;
  if (type == kFTPListingType) return true;
  if (type == kDragFlavorTypeHFS) {
    HFSFlavor hfs;
    memcpy(&hfs, data, sizeof hfs);
    FSRef file{};
    return FSpMakeFSRef(&hfs.fileSpec, &file) == noErr;
  }
  return false;
}

void TFTPBrowser::ReceiveDrag(NodeInfoPtr node, DragRef drag, void* data, FlavorType type) {
  if (!fConnected || data == nullptr) return;
  // The folder dropped on: a folder row, the folder of a file row, else the
  // folder the browser shows.
  FTPDirectoryListingPtr target = ListingOf(node);
  // A file row hands over its parent folder, which is nil for a file at the top; nil then means
  // the browser's own folder.
  if (target != nullptr && target->type != 4) target = ListingOf(BrackenrowGetNodeParent(node->INDEX, VIEW));
  if (type == kBrackenrowItemDragFlavor) {
    // A row of this browser moves into the folder.
    if (!DragFromBrowserView(drag, VIEW)) return;
    SInt32 item = 0;
    memcpy(&item, data, sizeof item);
    FTPDirectoryListingPtr entry = ListingOf(BrackenrowGetNodeAtIndex(item, VIEW));
    if (entry != nullptr && target != nullptr && entry != target) Move(entry, target);
  } else if (type == kDragFlavorTypeHFS) {
    HFSFlavor hfs;
    memcpy(&hfs, data, sizeof hfs);
    FSRef file{};
    if (FSpMakeFSRef(&hfs.fileSpec, &file) != noErr) return;
    // Dropped on nothing, the file goes to the connection's URL and the focused row.
    Upload(target != nullptr ? target->URL() : fConnection.URL, target != nullptr ? target->node : fFocusItem, file);
  }
}

namespace {

struct DragDownload {
  bool done = false;
  bool ok = false;
  CFStreamError error{};
  std::string path;  // the file written
};

void DragDownloadCallback(SInt16 kind, float, CFStreamError error, TFTPStream* stream, void* data) {
  auto* wait = static_cast<DragDownload*>(data);
  // Only the end events are noted; FTPDragSend's loop polls done.
  if (kind == kFTPNotifyFinished || kind == kFTPNotifyFailed) {
    wait->done = true;
    wait->ok = kind == kFTPNotifyFinished;
    wait->error = error;
    if (stream != nullptr) wait->path = stream->LocalPath();
  }
}

// The folder the drop of the item landed in (ending in "/"); empty when it
// landed in none.
std::string DropFolderOf(DragRef drag, DragItemRef itemRef) {
  UInt16 count = 0;
  CountDragItems(drag, &count);
  for (UInt16 index = 1; index <= count; ++index) {
    DragItemRef ref = 0;
    if (GetDragItemReferenceNumber(drag, index, &ref) != noErr || ref != itemRef) continue;
    Str255 name;
    CFURLRef folder = nullptr;
    std::string out;
    // The drop's folder comes from the Finder location, as a file system path; no folder gives an
    // empty result.
    if (FSGetDragFinderLocation(drag, index, name, folder) == noErr && folder != nullptr) {
      UInt8 path[4096] = {};
      if (CFURLGetFileSystemRepresentation(folder, true, path, sizeof path)) out = reinterpret_cast<char*>(path);
    }
    if (folder != nullptr) CFRelease(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
  }
  return std::string();
}

// Another program asks for a dragged file: it is downloaded now, into the
// folder the drop named when it named one, else into a private folder, and
// handed over as a file URL.
OSErr FTPDragSend(FlavorType type, void* refCon, DragItemRef itemRef, DragRef drag) {
  auto* browser = static_cast<TFTPBrowser*>(refCon);
  // Only the file URL flavour is supplied, and only while the browser is live.
  if (type != kFlavorTypeFileURL || !TBrowser::IsLive(browser)) return badDragFlavorErr;
  SInt32 item = 0;
  Size size = sizeof item;
  if (GetFlavorData(drag, itemRef, kBrackenrowItemDragFlavor, &item, &size, 0) != noErr || size != sizeof item)
    return badDragFlavorErr;
  FTPDirectoryListingPtr entry = ListingOf(BrackenrowGetNodeAtIndex(item, browser->VIEW));
  if (entry == nullptr || entry->type != 8) return badDragFlavorErr;
  const Str255 url = entry->URL();
  const Str255 name = entry->name();  // the row may go while the download runs
  std::string folder = DropFolderOf(drag, itemRef);
  // Without a named folder, the file goes to a private folder for this server and user. When none
  // can be made, the drag fails.
  if (folder.empty()) folder = FTPPrivateFolder(url, browser->fConnection.userName, "Quorvel FTP Drags");
  if (folder.empty()) {
    UserNotificationDialog(Str255(FTPNoPrivateFolderMessage(Text(name))));
    return badDragFlavorErr;
  }
  // wait lives on this stack frame, and the loop below only returns once the end event has set
  // done, so wait stays valid for that event.
  DragDownload wait;
  auto* stream = new TFTPStream();
  stream->SetCallback(DragDownloadCallback, &wait);
  const FTPStreamHandle handle = stream->GetHandle();
  CFURLRef folderURL = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(folder.data()), CFIndex(folder.size()), true);
  CFStringRef u = FTPCreateString(url), n = FTPCreateString(browser->fConnection.userName),
              p = FTPCreateString(browser->fConnection.password);
  const bool started = stream->Download(u, folderURL, n, p);
  for (CFTypeRef r : {CFTypeRef(folderURL), CFTypeRef(u), CFTypeRef(n), CFTypeRef(p)})
    if (r != nullptr) CFRelease(r);
  if (!started) {
    UserNotificationDialog("There was an error downloading the requested file which caused the process to abort");
    return badDragFlavorErr;
  }
  // The row shows the download's progress while the drag waits.
  if (TransferDataPtr transfer = browser->AppendTransfer(url, kFTPTransferDownload, entry->node))
    transfer->stream = handle;
  browser->SetStatus("Connecting...");
  // The stream ends by itself (its connect and stall limits included).
  while (!wait.done) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  // The browser can go while the loop runs, so it is checked again.
  if (TBrowser::IsLive(browser)) {
    browser->RemoveTransfer(url);
    browser->SetStatus("Idle");
  }
  if (!wait.ok) {
    UserNotificationDialog(Str255("The download of \"" + Text(name) + "\" failed: " +
                                  Text(GetStreamErrorString(wait.error))));
    return badDragFlavorErr;
  }
  // The file as the stream wrote it: the remote name, inside the folder.
  const std::string path = wait.path;
  if (path.empty()) return badDragFlavorErr;
  CFURLRef fileURL = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                             CFIndex(path.size()), false);
  if (fileURL == nullptr) return badDragFlavorErr;
  CFStringRef text = CFURLGetString(fileURL);
  // The buffer holds the largest UTF-8 size plus a NUL. It is cut at the NUL after conversion, and
  // a failed conversion leaves an empty URL.
  std::string whole(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1), '\0');
  if (!CFStringGetCString(text, whole.data(), CFIndex(whole.size()), kCFStringEncodingUTF8)) whole.clear();
  whole.resize(strlen(whole.c_str()));
  CFRelease(fileURL);
  // The URL text goes without its NUL.
  return SetDragItemFlavorData(drag, itemRef, kFlavorTypeFileURL, whole.data(), Size(whole.size()), 0);
}

}  // namespace

Boolean TFTPBrowser::AddDragItem(void* data, UInt32 type, DataBrowserItemID, DragRef drag, DragItemRef itemRef) {
  FTPDirectoryListingPtr entry = ListingOf(data, type);
  if (entry == nullptr) return false;
  // The entry's URL as text, for any receiver that takes text.
  CFStringRef url = FTPCreateString(entry->URL());
  if (url != nullptr) {
    CFIndex length = CFStringGetLength(url);
    std::vector<UniChar> chars(static_cast<size_t>(length));
    CFStringGetCharacters(url, CFRangeMake(0, length), chars.data());
    AddDragItemFlavor(drag, itemRef, 'utxt', chars.data(), Size(chars.size() * sizeof(UniChar)), 0);
    CFRelease(url);
  }
  // A file goes to another program as a local file, downloaded when it is asked for.
  if (entry->type == 8) {
    // The name the file is promised under (a length byte and the name).
    unsigned char alia[256] = {};
    const Str255 name = entry->name();
    // Copies the length byte and the name, at most 256 bytes.
    std::memcpy(alia, name.data(), size_t(name.len()) + 1);
    // flavorSenderOnly keeps this flavour from other programs.
    AddDragItemFlavor(drag, itemRef, 'alia', alia, sizeof alia, flavorSenderOnly);
    // The file URL is promised with no data; FTPDragSend fills it in when a receiver asks for it.
    AddDragItemFlavor(drag, itemRef, kFlavorTypeFileURL, nullptr, 0, 0);
    SetDragSendProc(drag, FTPDragSend, this);
  }
  // Every listing row can be dragged; folders carry only the URL text.
  return true;
}
