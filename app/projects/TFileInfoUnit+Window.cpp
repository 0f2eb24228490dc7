// The file information window and its list of script arguments.
#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "HITheme.h"
#include "HIView.h"
#include "LSInfo.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "ProjectRecords.h"
#include "TFileInfoUnit.h"
#include "TPaneUnit.h"
#include "ProjectRemotePath.h"
#include "TProjectInfoUnit.h"
#include "TProjectUnit.h"
#include "TUserPathsBrowserUnit.h"
#include "UTType.h"
#include "brackenrow/Brackenrow.h"

namespace {

// Holds the one open file information window. OpenFileInfo reuses it, and Release and
// CloseFileInfoWindow clear it so that the next open builds a new window.
TFileInfo* gFileInfo = nullptr;  // at most one file information window

// Reads the bytes as UTF-8 and gives a string the caller releases. Bytes that are not valid UTF-8
// give nil, so callers check before use.
CFStringRef CreateUTF8String(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

// The file's kind as people read it ("PHP script"); nil when none is known.
CFStringRef CopyKindString(const FSRef& file) {
  // Only the extension is asked for, so a file without one, or one Launch Services cannot read,
  // gives nil. The window then keeps the interface file's text.
  LSItemInfoRecord info{};
  if (LSCopyItemInfoForRef(&file, kLSRequestExtension, &info) != noErr || info.extension == nullptr) return nullptr;
  // Maps the extension to its preferred type identifier, then to that type's description. Each
  // object made along the way is released before returning.
  CFStringRef type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, info.extension, nullptr);
  CFRelease(info.extension);
  if (type == nullptr) return nullptr;
  CFStringRef kind = UTTypeCopyDescription(type);
  CFRelease(type);
  return kind;
}

// Every user path the project and the application offer, as templates.
CFArrayRef CopyPathTemplates(TPreferenceHandler* project) {
  // The array retains its values through the CF type callbacks, so each serialized list can be
  // released once it is appended. The project's paths come first, then the application's. A nil
  // project is skipped. The caller releases the result.
  CFMutableArrayRef all = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (TPreferenceHandler* prefs : {project, AppPrefs}) {
    if (CFArrayRef list = prefs != nullptr ? SerializeUserPaths("UserPaths", prefs) : nullptr) {
      CFArrayAppendArray(all, list, CFRange{0, CFArrayGetCount(list)});
      CFRelease(list);
    }
  }
  return all;
}

}  // namespace

namespace {

// Decodes a row's payload block into a record. A nil payload gives a default record, and a block
// whose size reads as zero or less is decoded as one full record.
ScriptArgumentInfo RowRecord(const void* data) {
  if (data == nullptr) return ScriptArgumentInfo();
  const Size size = GetPtrSize(static_cast<Ptr>(const_cast<void*>(data)));
  return DecodeScriptArgumentInfo(static_cast<const UInt8*>(data), size > 0 ? CFIndex(size) : kScriptArgumentInfoSize);
}

// Rows hold the whole record: written back in place.
void StoreRowRecord(void* data, const ScriptArgumentInfo& info) {
  // A block smaller than a whole record is left untouched, so the copy below never writes past its
  // end. The record is encoded into a stack buffer first, then copied over the block.
  if (data == nullptr || GetPtrSize(static_cast<Ptr>(data)) < kScriptArgumentInfoSize) return;
  UInt8 bytes[kScriptArgumentInfoSize];
  EncodeScriptArgumentInfo(info, bytes);
  std::memcpy(data, bytes, sizeof bytes);
}

}  // namespace

// Each cell decodes the row's record afresh. 'ACTV' is the checkbox, and 'NAME' and 'VALU' show
// the Pascal strings read as Mac Roman. Any other column is left unset.
void TArgumentBrowser::SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID property,
                                   DataBrowserItemDataRef itemData) {
  const ScriptArgumentInfo info = RowRecord(data);
  switch (property) {
    case 'ACTV':
      Err = SetDataBrowserItemDataButtonValue(itemData, info.active ? kThemeButtonOn : kThemeButtonOff);
      break;
    case 'NAME':
    case 'VALU': {
      CFStringRef text =
          CFStringCreateWithPascalString(nullptr, property == 'NAME' ? info.name.data() : info.value.data(),
                                         kCFStringEncodingMacRoman);
      if (text != nullptr) {
        Err = SetDataBrowserItemDataText(itemData, text);
        CFRelease(text);
      }
      break;
    }
    default:
      break;
  }
}

// An edit reads the whole record, replaces only the edited field and writes the record back, so
// the other field and the checkbox keep their values.
void TArgumentBrowser::SetItemText(void* data, DataBrowserItemID, DataBrowserPropertyID property, CFStringRef text) {
  if (property != 'NAME' && property != 'VALU') return;
  ScriptArgumentInfo info = RowRecord(data);
  const Str63 value(CFStringToPascal(text));  // cut to 63 characters
  (property == 'NAME' ? info.name : info.value) = value;
  StoreRowRecord(data, info);
}

// Like a text edit, the record is decoded, only the active flag changes, and the whole record is
// stored back in place.
void TArgumentBrowser::SetItemCheckbox(void* data, DataBrowserItemID, DataBrowserPropertyID property, Boolean value) {
  if (property != 'ACTV') return;
  ScriptArgumentInfo info = RowRecord(data);
  info.active = value;
  StoreRowRecord(data, info);
}

// ---------------------------------------------------------------------------
// Locations and sizes

std::string GetFileUploadURL(const FTPServerInfo& server, const std::string& directory, const std::string& name) {
  // The folder is taken inside the root folder whatever slashes it was
  // typed with.
  std::string folder = directory;
  while (!folder.empty() && folder.front() == '/') folder.erase(folder.begin());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // The trimmed folder joins the name with one slash. For example, "/docs/" with "a.php" gives
  // "docs/a.php", and "/" with "a.php" gives just "a.php".
  std::string path = folder.empty() ? name : folder + "/" + name;
  return GetFTPServerURL(server, path);
}

// Integer division truncates at each step. 1023 gives "1023b", 5000 gives "4k", and 3000000 is
// 2929 kilobytes, giving "2M". Megabytes start only above 1024 kilobytes, so exactly 1 MiB shows
// "1024k".
Str255 GetFileSizeString(UInt64 bytes) {
  if (bytes < 1024) return Str255(std::to_string(bytes) + "b");
  const UInt64 kilobytes = bytes / 1024;
  if (kilobytes > 1024) return Str255(std::to_string(kilobytes / 1024) + "M");
  return Str255(std::to_string(kilobytes) + "k");
}

// ---------------------------------------------------------------------------
// The window

void TFileInfo::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TPreferenceWindow::ProcessCommand(command, event, result);
  if (command.commandID == kHICommandTWindowClose) return;  // the window is gone, and this object
  // The preview paths' '+PAT' and '-PAT' buttons are handled by the shared path list helper. When
  // it takes the command, the command counts as handled.
  if (PathListButton(previewPaths, command.commandID, '+PAT', '-PAT')) {
    result = noErr;
    return;
  }
  // The argument list ends with its view, so a pointer the browser no longer considers live is
  // treated as no list. The add and remove commands then do nothing.
  TArgumentBrowser* list = TBrowser::IsLive(arguments) ? arguments : nullptr;
  switch (command.commandID) {
    case '+ARG': {
      if (list == nullptr) return;
      // A new argument is a default record copied into a NewPtr block of exactly one record's
      // size. RowRecord and StoreRowRecord then see a full record, and the list takes the block as
      // the new row's payload.
      UInt8 bytes[kScriptArgumentInfoSize];
      EncodeScriptArgumentInfo(NewScriptArgumentInfo(), bytes);
      Ptr record = NewPtr(kScriptArgumentInfoSize);
      if (record == nullptr) return;
      std::memcpy(record, bytes, sizeof bytes);
      list->WriteLn(record);
      break;
    }
    case '-ARG':
      if (list == nullptr) return;
      BrackenrowClearSelection(true, list->VIEW);
      break;
    // Commands not handled here keep whatever result the base window set.
    default:
      return;
  }
  result = noErr;
}

void TFileInfo::Release() {
  if (gFileInfo == this) gFileInfo = nullptr;
  // The pane shown stores into the entry (its lists too) as the window goes;
  // the entry goes after it, written into the project's preferences.
  TPreferenceHandlerDictionary* own = entry;
  // The entry is copied to a local because the base Release frees this object. After that call no
  // member may be read, so the local is synchronized and released last.
  entry = nullptr;
  TPreferenceWindow::Release();  // frees the object
  if (own != nullptr) {
    own->Synchronize();
    own->Release();
  }
}

// Called for each pane as it is built. Each branch finds its views by signature and id, and a view
// that is missing skips its setup.
void TFileInfo::SetupPane(const Str63& paneName, TPane* pane) {
  if (paneName == "FTP") {
    if (HIViewRef servers = FindPaneView(pane, 'SERV', 128)) {
      EnableViewInputTracking(servers);
      // The server menu opens on the server name saved in the entry, or on an empty name when
      // there is no entry.
      CreateServerMenu(servers, Str63(entry != nullptr ? entry->GetStringValue(kFileInfoServer) : Str255()));
    }
  } else if (paneName == "Preview") {
    // Reset first, so that a pane without the list view leaves nil rather than a browser from an
    // earlier pane.
    previewPaths = nullptr;
    if (HIViewRef list = FindPaneView(pane, 'PATH', 128)) {
      previewPaths = CreateUserPathsBrowser(list, kFileInfoPreviewPaths, entry);
      // Relative paths in this list resolve against the base that Load worked out from the
      // project's preferences file.
      previewPaths->BaseFile = base;
      previewPaths->SetPathOptions(kUserPathAllOptions);
    }
    MakeListButton(pane, '+PAT', 'GADD');
    MakeListButton(pane, '-PAT', 'GREM');
  } else if (paneName == "Script") {
    // As with the preview paths, nil until a list view is found. The preferences and options are
    // set before Create, and Populate then fills the rows from the entry.
    arguments = nullptr;
    if (HIViewRef list = FindPaneView(pane, 'ARGU', 128)) {
      arguments = new TArgumentBrowser();
      arguments->SetPreferences(entry, kFileInfoArguments);
      arguments->SetOptions(kBrackenrowKeyboardRemove | kBrackenrowAllocateTree | kBrackenrowAlternatingRowColors);
      arguments->Create(list);
      arguments->Populate();
    }
    MakeListButton(pane, '+ARG', 'GADD');
    MakeListButton(pane, '-ARG', 'GREM');
  } else if (paneName == "General") {
    SetPaneFile(pane, file);
    if (CFStringRef kind = CopyKindString(file)) {  // else the interface file's text stays
      SetPaneText(FindPaneView(pane, 'PREF', 130), kind);
      CFRelease(kind);
    }
    // The zeroed 4096-byte buffer receives the file's UTF-8 path. If the path cannot be made, the
    // field keeps its interface text.
    UInt8 path[4096] = {0};
    if (FSRefMakePath(&file, path, sizeof path) == noErr) {
      CFStringRef text = CreateUTF8String(reinterpret_cast<char*>(path));
      SetPaneText(FindPaneView(pane, 'PREF', 131), text);
      if (text != nullptr) CFRelease(text);
    }
    FSCatalogInfo catalog{};
    // Shows the data fork's physical size, the space allocated on disk, rather than its logical
    // length.
    if (FSGetCatalogInfo(&file, kFSCatInfoDataSizes, &catalog, nullptr, nullptr, nullptr) == noErr)
      SetPaneText(FindPaneView(pane, 'PREF', 132), CFSTR(GetFileSizeString(catalog.dataPhysicalSize)));
    // Where an upload puts the file, as every upload takes it; "n/a"
    // without a known server, and why not where it may not go.
    std::string address = "n/a";
    // With a project, its FileDestination decides. Ready gives the upload URL and Refused gives
    // the project's reason. Any other status keeps "n/a".
    if (project != nullptr) {
      ProjectFileDestination destination;
      const SInt32 status = project->FileDestination(file, nullptr, destination);
      if (status == kProjectDestinationReady)
        address = GetFileUploadURL(destination.server, destination.folder, destination.name);
      else if (status == kProjectDestinationRefused)
        address = destination.refusal;
    } else if (FTPServerInfo server{}; entry != nullptr && GetFTPServer(Str63(entry->GetStringValue(kFileInfoServer)), server)) {
      std::string folder, reason;
      address = RemoteFolderFor(MacRomanToUTF8(server.RootFolder), FileInfoText(entry, kFileInfoDirectory), "", folder,
                                reason)
                    ? GetFileUploadURL(server, folder, FSGetFullName(file))
                    : reason;
    }
    CFStringRef location = CreateUTF8String(address);
    SetPaneText(FindPaneView(pane, 'PREF', 137), location);
    if (location != nullptr) CFRelease(location);
    // The combo box lists the project's path templates followed by the application's.
    if (HIViewRef templates = FindPaneView(pane, 'PATH', 128)) {
      CFArrayRef list = CopyPathTemplates(projectPreferences);
      Err = SetControlData(templates, kControlEntireControl, kHIComboBoxListTag, sizeof list, &list);
      CFRelease(list);
    }
    SetPopupItemIcons(FindPaneView(pane, 'PREF', 135), 3, {'prvD', 'prvS', 'prvL'});
    SetPopupItemIcons(FindPaneView(pane, 'PREF', 136), 3, {'exeD', 'exep', 'exeT', 'EXCS'});
  }
}

// After the base writes a value, a live list bound to that key re-reads it, so the list shows the
// new contents.
void TFileInfo::SetValue(ControlRef control, TPreferenceHandler* prefs, const Str255& key) {
  TPreferenceWindow::SetValue(control, prefs, key);
  if (key == kFileInfoArguments && TBrowser::IsLive(arguments)) arguments->Synchronize();
  if (key == kFileInfoPreviewPaths && TBrowser::IsLive(previewPaths)) previewPaths->Synchronize();
}

// Also called on an open window to switch it to another file or project.
void TFileInfo::Load(const FSRef& inFile, TPreferenceHandler* prefs) {
  file = inFile;
  projectPreferences = prefs;
  // Project paths of this file are relative to its own project: the
  // preferences file lies in Contents/Resources/Preferences of the bundle.
  base = FSRef{};
  if (auto* projectFile = dynamic_cast<TPreferenceHandlerFile*>(prefs))
    base = FSGetParentAtIndex(projectFile->fFile, 4);
  // The old entry is kept until the new one is set and the shown pane has stored into it. Only
  // then is it synchronized and released.
  TPreferenceHandlerDictionary* previous = entry;
  if (project != nullptr && project->projectPreferences == prefs) {
    // The file's own settings: a file that shares its name with another of
    // the project has its own, starting from what its name's entry holds.
    entry = project->CopyFileInfoOf(file);
    SeedFileInfo(entry, prefs);
  } else {
    // Seeded before the entry is opened, so that the window shows the seeds.
    SetDefaultFileInfo(file, prefs);
    entry = new TPreferenceHandlerDictionary();
    entry->Create(FileInfoKey(ProjectItemNameOfFile(file, prefs)), prefs);
  }
  SetPreferences(entry);
  if (window != nullptr) {
    // The pane shown stores into the previous entry as it goes (its own
    // handler); the new file's values show in the Script pane.
    SelectPane(1);
  }
  if (previous != nullptr) {
    previous->Synchronize();
    previous->Release();
  }
}

TFileInfo* GetFileInfoWindow() { return gFileInfo; }

// Nil preferences do nothing. An open window is reloaded only when the file (FSCompareFSRefs
// returns noErr for the same file) or the preferences differ. In either case the window is brought
// to the front.
void OpenFileInfo(const FSRef& file, TPreferenceHandler* prefs, TProject* project) {
  if (prefs == nullptr) return;
  if (TFileInfo* open = gFileInfo) {
    if (FSCompareFSRefs(&open->file, &file) != noErr || open->projectPreferences != prefs) {
      open->project = project;
      open->Load(file, prefs);
    }
    if (open->window != nullptr) SelectWindow(open->window);
    return;
  }
  // The global is set before Load. Panes are added in order before CreateOfKind builds the window,
  // and since the window does not exist yet, Load skips SelectPane.
  auto* info = new TFileInfo();
  gFileInfo = info;
  info->project = project;
  info->Load(file, prefs);
  info->SetToolbarIdentifier("file info");
  const OSType creator = ApplicationSignature;
  info->AddPane(creator, 'prfG', 'GENE', "General", "General");
  info->AddPane(creator, 'prSC', 'SCRI', "Script", "Script");
  info->AddPane(creator, 'prFT', 'FTP_', "FTP", "FTP");
  info->AddPane(creator, 'pPRV', 'PREV', "Preview", "Preview");
  info->AddPane(creator, 'pNTE', 'NOTE', "Notes", "Notes");
  info->CreateOfKind("MainWindow", FileInfoInterfaceFile(), kFileInfoWindowKind);
}

// Closes the window only when it shows a file of these preferences. The global is cleared
// afterwards, so a later OpenFileInfo makes a new window.
void CloseFileInfoWindow(TPreferenceHandler* projectPrefs) {
  TFileInfo* open = gFileInfo;
  if (open == nullptr || projectPrefs == nullptr || open->projectPreferences != projectPrefs) return;
  SInt32 status = 0;
  open->Close(status);
  gFileInfo = nullptr;
}
