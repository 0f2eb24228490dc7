/*
 * TProject runs a project pane: CreateProjectPane builds the pane, its five item groups, the
 * file-system index and the settings, then loads the groups in that order. Its rows are found on
 * disk through the per-file settings and the user search paths (ResolveFile), and they are added,
 * renamed or removed with those settings kept in step. Flags are written straight into each row's
 * record, the pane's commands are dispatched, an asynchronous compile of changed scripts is
 * driven, and Release tears everything down in a set order. The calls share state through members:
 * rowNameCounts, which callers set around batches, preparedFile, which PrepareFile leaves for its
 * caller, insertionContainer, and the global Err.
 */
#include "TProjectUnit.h"
#include "TProjectBrowserUnit.h"
#include "TProjectDialogsUnit.h"
#include "TProjectDocumentUnit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "ApplicationResources.h"
#include "CFString.h"
#include "DataBrowser.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "PathUtilities.h"
#include "PreferenceUtilities.h"
#include "TApplicationUnit.h"
#include "TCodeSenseLibraryUnit.h"
#include "TFileInfoUnit.h"
#include "TFileSystemUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TSourceDocumentUnit.h"
#include "TSourceEditorUnit.h"
#include "TSyntaxParserUnit.h"
#include "TWindowUnit.h"
#include "UTType.h"
#include "QVGlobals.h"
#include "TNewProjectUnit.h"
#include "TProjectInfoUnit.h"
#include "plinthora/Plinthora.h"
#include "brackenrow/Browser.h"
#include "brackenrow/DiskUtilities.h"

// The project's settings file inside the bundle; when it is missing, SetDefaultPreferences copies
// the default file into the folder named next.
const char kProjectPreferencesPath[] = "Contents/Resources/Preferences/project.plist";
const char kProjectPreferencesFolder[] = "Contents/Resources/Preferences/";
const char kProjectDataFolder[] = "Contents/Resources/Data/";
// The name of the application resource that is copied in as project.plist when a bundle has no
// settings of its own.
const char kDefaultProjectPrefs[] = "(default project prefs).plist";
const char kProjectPrefsFailedMessage[] = "The project preferences could not be loaded!";
const char kProjectCopyFailedMessage[] = "The requested file could not be copied.";
const char kProjectRenameFailedMessage[] = "There was an error renaming the file.";
// The 63 here is the Str63 width that RenameItem checks names against.
const char kProjectNameTooLongMessage[] = "The name is too long for a project item (at most 63 characters).";

// The text a new bookmark starts with, given by the 'ABOK' command.
const char kProjectBookmarkPlaceholder[] = "http://www.example.com/";
const char kProjectNothingToCompileMessage[] = "There are no files needing to be compiled.";
const char kProjectSaveTemporaryTitle[] = "Save project?";
const char kProjectSaveTemporaryMessage[] =
    "This project has not been saved. If not saved to a new location it will be deleted.";

// Keys read and written in the project's settings (server, size, mode, user paths) and, for the
// two GeneralImport keys, in the application's preferences.
const char kProjectServerKey[] = "ProjectServer";
const char kProjectSizeKey[] = "ProjectSize";
const char kProjectModeKey[] = "ProjectMode";
const char kProjectRunModeKey[] = "ProjectRunMode";
const char kUserPathsKey[] = "UserPaths";
const char kProjectPreviewPathsKey[] = "ProjectPreviewPaths";
const char kGeneralImportAddPathKey[] = "GeneralImportAddPath";
const char kGeneralImportCopyFilesKey[] = "GeneralImportCopyFiles";

namespace {

// The preferences of the running application when it has any; otherwise the global AppPrefs.
// Search paths and import options are read from here.
TPreferenceHandler* ApplicationPreferences() {
  if (CurrentApplication != nullptr && CurrentApplication->preferences != nullptr)
    return CurrentApplication->preferences;
  return AppPrefs;
}


// Callers treat an empty result as a path with no short Mac Roman form and then fall back to other
// forms.
Str255 PathOf(const FSRef& ref) { return FSGetFullPath(ref); }

// The folder that holds the bundle.
Str255 ProjectFolderPath(const FSRef& bundle) { return GetBaseFilePath(bundle); }

// Only Sources and Resources rows stand for files on disk.
Boolean IsFileType(OSType type) { return type == kProjectSourceType || type == kProjectResourceType; }

// The item of that whole name (UTF-8) in the folder.
Boolean FindInFolderRef(const FSRef& folder, const std::string& name, FSRef& ref) {
  // An empty name finds nothing. The UTF-8 name is turned into UTF-16 characters because
  // FSMakeFSRefUnicode takes UniChars, so names of any script and length are looked up whole.
  if (name.empty()) return false;
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name.data()), CFIndex(name.size()),
                                             kCFStringEncodingUTF8, false);
  if (text == nullptr) return false;
  std::u16string chars(size_t(CFStringGetLength(text)), u'\0');
  CFStringGetCharacters(text, CFRangeMake(0, CFIndex(chars.size())), reinterpret_cast<UniChar*>(chars.data()));
  CFRelease(text);
  // True only when the reference could be made and the item it names exists.
  return FSMakeFSRefUnicode(&folder, chars.size(), reinterpret_cast<const UniChar*>(chars.data()),
                            kTextEncodingUnicodeDefault, &ref) == noErr &&
         FSRefExists(ref);
}

// The item of that whole name (UTF-8) in the folder at path.
Boolean FindInFolder(const Str255& folderPath, const std::string& name, FSRef& ref) {
  FSRef folder;
  // Both the folder path and the name must resolve; an empty name is refused before any
  // file-system call.
  return !name.empty() && FSGetPathRef(folderPath, folder) && FindInFolderRef(folder, name, ref);
}

// FSResolveFile for a whole name: along the same search paths in the same
// order (the folder of each candidate is the merge of an empty name).
Boolean ResolveWholeName(const std::string& name, FSRef& ref, CFDictionaryRef paths) {
  // The reference is cleared first, so a failed search leaves no reference from an earlier call.
  ref = FSRef{};
  if (paths == nullptr) return false;
  CFArrayRef keys = nullptr;
  CFArrayRef values = nullptr;
  // The keys (the base of each group of paths) and their path lists come back as two parallel
  // arrays, which are walked by the same index.
  CFDictionaryCreateIndexedCopy(paths, keys, values);
  Boolean found = false;
  for (CFIndex i = 0; i < CFArrayGetCount(keys) && !found; ++i) {
    CFTypeRef key = CFArrayGetValueAtIndex(keys, i);
    CFTypeRef list = CFArrayGetValueAtIndex(values, i);
    Str255 base;
    // A key that is not a string, or that has no Mac Roman form within 255 bytes, is skipped
    // rather than ending the search.
    if (key == nullptr || CFGetTypeID(key) != CFStringGetTypeID() ||
        !CFStringGetPascalString(static_cast<CFStringRef>(key), base.data(), 256, kCFStringEncodingMacRoman))
      continue;
    if (list == nullptr || CFGetTypeID(list) != CFArrayGetTypeID()) continue;
    const CFArrayRef searchPaths = static_cast<CFArrayRef>(list);
    for (CFIndex j = 0; j < CFArrayGetCount(searchPaths) && !found; ++j) {
      CFTypeRef entry = CFArrayGetValueAtIndex(searchPaths, j);
      Str255 searchPath;
      if (entry == nullptr || CFGetTypeID(entry) != CFStringGetTypeID() ||
          !CFStringGetPascalString(static_cast<CFStringRef>(entry), searchPath.data(), 256, kCFStringEncodingMacRoman))
        continue;
      // Merging an empty name with the search path and the key's base gives the folder of a
      // candidate; the first folder that holds the whole name ends both loops.
      const Str255 folder = FSMergeFilePath(Str63(), searchPath, base);
      if (!folder.empty()) found = FindInFolder(folder, name, ref);
    }
  }
  CFRelease(keys);
  CFRelease(values);
  return found;
}

}  // namespace

// The sizes 1 to 4 pick a row in the table, whose two values are used as the row height and the
// indent per depth. For example, size 2 gives a height of 18 and an indent of 14. Any other size
// returns false and leaves metrics untouched.
Boolean GetProjectRowMetrics(SInt32 size, ProjectRowMetrics& metrics) {
  static const ProjectRowMetrics kMetrics[] = {{14, 8}, {18, 14}, {33, 18}, {65, 30}};
  if (size < 1 || size > 4) return false;
  metrics = kMetrics[size - 1];
  return true;
}

// ---------------------------------------------------------------------------
// User paths

Str255 ResolveUserPaths(const Str255& path, SInt16 kind, void* context) {
  // Turns a user path into a full one by the base of its kind. A project path without a project
  // context, or a kind not listed here, comes back unchanged.
  switch (kind) {
    case kUserPathProject:
      if (context) return JoinBaseWithPath(ProjectFolderPath(static_cast<TProject*>(context)->bundle), path);
      return path;
    case kUserPathApplication: return JoinBaseWithPath(GetApplicationPath(), path);
    case kUserPathSystem: return JoinBaseWithPath(GetSystemPath(), path);
    case kUserPathLocalhost: return JoinBaseWithPath(GetLocalhostURL(), path);
    default: return path;
  }
}

// Splits a stored folder at its first "}": "{src}/images" gives the placeholder "{src}" and the
// path "/images". A value without "}" leaves the placeholder empty and returns the whole value as
// the path.
void SplitPathTemplate(const Str255& value, Str31& placeholder, Str255& path) {
  std::string_view text = value.view();
  size_t brace = text.find('}');
  if (brace == std::string_view::npos) {
    placeholder.Clear();
    path = value;
    return;
  }
  placeholder = Str31(text.substr(0, brace + 1));
  path = Str255(text.substr(brace + 1));
}

// ---------------------------------------------------------------------------
// The project: preferences and files

OSStatus TProject::SetDefaultPreferences() {
  // Stays fnfErr unless a settings file was found or copied in.
  OSStatus result = fnfErr;
  auto* handler = new TPreferenceHandlerFile();
  // The handler is installed before its file is known, so projectPreferences is non-null even when
  // loading fails and the dialog is shown.
  projectPreferences = handler;
  SetPreferences(handler);
  FSRef file, defaults, folder;
  // A bundle that already holds project.plist uses it as it is.
  Boolean ready = FSGetSubFolder(bundle, kProjectPreferencesPath, file) == noErr;
  // Otherwise the default settings resource is copied into the bundle's Preferences folder under
  // the name project.plist; that folder must already exist.
  if (!ready && FSGetResourceFile(kDefaultProjectPrefs, "", defaults) == noErr &&
      FSGetSubFolder(bundle, kProjectPreferencesFolder, folder) == noErr) {
    ready = FSCopyObjectSync(&defaults, &folder, CFSTR("project.plist"), &file, 0) == noErr;
  }
  if (ready) {
    handler->SetFile(file);
    // The defaults are added only when no record of that path and kind is
    // there: a user's disabled or edited default stays as the user left it.
    struct Default {
      const char* path;
      SInt16 kind;
    };
    // Three defaults: the Sources and Resources folders relative to the project, and the root of
    // the local host.
    for (const Default& d : {Default{"Sources", kUserPathProject}, Default{"Resources", kUserPathProject},
                             Default{"/", kUserPathLocalhost}}) {
      if (UserPathKindExists(d.path, d.kind, kUserPathsKey, handler)) continue;
      CFDataRef record = NewUserPath(d.path, d.kind, true);
      handler->SetArrayValue(kUserPathsKey, record);
      CFRelease(record);
    }
    // SetSize(2) both applies the medium row size to the browser and stores it as ProjectSize.
    SetSize(2);
    result = noErr;
  } else {
    UserNotificationDialog(kProjectPrefsFailedMessage);
  }
  return result;
}

// Makes a new dictionary handler on the project's settings under the name's file-info key. The
// caller owns it and releases it, as every caller here does.
TPreferenceHandlerDictionary* TProject::CopyFileInfo(const Str63& name) {
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(FileInfoKey(name), projectPreferences);
  return entry;
}

// Finds a row's file by its short name. It first rebuilds the search paths, then tries the folder
// stored in the file's settings, then a folder kept as text, and last the project and application
// search paths. An empty name finds nothing.
Boolean TProject::ResolveFile(const Str63& name, FSRef& ref) {
  if (name.empty()) return false;
  // The dictionary is rebuilt on each call, so edits to the user paths take effect at the next
  // lookup.
  if (!searchPaths)
    searchPaths =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  else
    CFDictionaryRemoveAllValues(searchPaths);
  CFArrayRef projectPaths = CopyUserPathsArray(projectPreferences, kUserPathsKey, ResolveUserPaths, this);
  CFArrayRef applicationPaths = CopyUserPathsArray(ApplicationPreferences(), kUserPathsKey, ResolveUserPaths, nullptr);
  // The application's paths go in under "#application" and the project's under "#project"; the
  // search order follows ResolveWholeName's or FSResolveFile's walk of this dictionary.
  if (applicationPaths) CFDictionarySetValue(searchPaths, CFSTR("#application"), applicationPaths);
  if (projectPaths) CFDictionarySetValue(searchPaths, CFSTR("#project"), projectPaths);
  // The file-system index gets its own copy, so later rebuilds here do not change what it holds.
  if (fileSystem) fileSystem->SetPaths(CFDictionaryCreateCopy(nullptr, searchPaths));
  if (applicationPaths) CFRelease(applicationPaths);
  if (projectPaths) CFRelease(projectPaths);

  TPreferenceHandlerDictionary* entry = CopyFileInfo(name);
  Str255 value = entry->GetStringValue(kFileInfoPath);
  entry->Release();
  // A folder kept as text of any script (its path has no Mac Roman form).
  const std::string folderText = value.empty() ? FileInfoFolderText(name, projectPreferences) : std::string();
  // A stand-in leads to the file of its whole name.
  const std::string whole = ProjectItemFullName(name, projectPreferences);
  // A short name that differs from the whole name is looked up by the whole name in each folder,
  // because no file on disk bears the short one.
  const Boolean standIn = whole != ProjectItemNameText(name);
  if (!value.empty()) {
    Str31 placeholder;
    Str255 path;
    SplitPathTemplate(value, placeholder, path);
    Str255 joined = path;
    // The placeholder picks the base the path hangs from. For example, "{src}/images" becomes the
    // folder holding the bundle joined with "/images". An unknown or empty placeholder leaves the
    // path as stored.
    if (placeholder == "{src}") joined = JoinBaseWithPath(ProjectFolderPath(bundle), path);
    else if (placeholder == "{app}") joined = JoinBaseWithPath(GetApplicationPath(), path);
    else if (placeholder == "{sys}") joined = JoinBaseWithPath(GetSystemPath(), path);
    else if (placeholder == "{host}") joined = JoinBaseWithPath(GetLocalhostURL(), path);
    if (standIn) {
      if (FindInFolder(FSMergeFilePath(Str63(), joined, Str255()), whole, ref)) return true;
    } else {
      // A plain name is merged straight into the folder; a name with a different whole name needs
      // a search inside the folder instead.
      Str255 full = FSMergeFilePath(name, joined, Str255());
      if (!full.empty() && FSGetPathRef(full, ref)) return true;
    }
  }
  // The text form holds folders that have no Mac Roman path. For example, "{sys}lib" becomes the
  // system path plus "/lib", a slash being added between them. A text without a known prefix is
  // used as an absolute path.
  if (!folderText.empty()) {
    std::string base, below = folderText;
    if (folderText.compare(0, 5, "{src}") == 0) {
      base = FSRefPathText(FSGetParent(bundle));
      below = folderText.substr(5);
    } else if (folderText.compare(0, 5, "{app}") == 0) {
      base = MacRomanToUTF8(GetApplicationPath());
      below = folderText.substr(5);
    } else if (folderText.compare(0, 5, "{sys}") == 0) {
      base = MacRomanToUTF8(GetSystemPath());
      below = folderText.substr(5);
    }
    const std::string folderPath = base + (!base.empty() && !below.empty() && below[0] != '/' ? "/" : "") + below;
    FSRef folder;
    if (!folderPath.empty() &&
        FSPathMakeRef(reinterpret_cast<const UInt8*>(folderPath.c_str()), &folder, nullptr) == noErr &&
        FindInFolderRef(folder, whole, ref))
      return true;
  }
  // Last comes the walk of the search paths, by the whole name or by the short one.
  if (standIn) return ResolveWholeName(whole, ref, searchPaths);
  return FSResolveFile(name, ref, searchPaths);
}

// Adds the folder of path to the project's user paths, relative to the project, application or
// system folder when it lies inside one. For example, with the project folder "/Site",
// "/Site/pages/a.html" becomes a project path "/pages". A path without a slash gives an empty
// folder.
void TProject::AddUserPath(const Str255& path) {
  if (!projectPreferences) return;
  std::string folder = path.str();
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  UserPathInfo info;
  info.enabled = true;
  info.kind = kUserPathRoot;
  struct Base {
    std::string path;
    SInt16 kind;
  };
  for (const Base& base : {Base{ProjectFolderPath(bundle).str(), kUserPathProject},
                           Base{GetApplicationPath().str(), kUserPathApplication},
                           Base{GetSystemPath().str(), kUserPathSystem}}) {
    // A base of "/" would match every folder, so it is never used to make a path relative.
    if (base.path.empty() || base.path == "/") continue;
    // Inside the base folder: the folder itself or below it.
    if (folder.compare(0, base.path.size(), base.path) == 0 &&
        (folder.size() == base.path.size() || folder[base.path.size()] == '/')) {
      info.kind = base.kind;
      folder = folder.substr(base.path.size());
      break;
    }
  }
  info.path = Str255(folder);
  // A folder already in the list is not added a second time.
  if (UserPathExists(info.path, kUserPathsKey, projectPreferences)) return;
  CFDataRef record = NewUserPath(info.path, info.kind, true);
  projectPreferences->SetArrayValue(kUserPathsKey, record);
  CFRelease(record);
}

// True only when a server is named in the project's settings and GetFTPServer finds its details.
Boolean TProject::SupportsFTP() {
  if (!projectPreferences) return false;
  FTPServerInfo info;
  return GetFTPServer(Str63(projectPreferences->GetStringValue(kProjectServerKey)), info);
}

// A size below 1 becomes 2. Sizes above 4 are stored and toggled in the menu, but
// GetProjectRowMetrics refuses them, so the browser keeps its row metrics.
void TProject::SetSize(SInt32 newSize) {
  if (newSize < 1) newSize = 2;
  size = newSize;
  // The sizes are the submenu of the action menu's seventh item, when the
  // interface file gives it one.
  MenuRef sizes = nullptr;
  // The submenu is looked up on each call, so an action menu set later through SetActionMenu is
  // honoured.
  if (actionMenu && CountMenuItems(actionMenu) >= 7 && GetMenuItemHierarchicalMenu(actionMenu, 7, &sizes) == noErr &&
      sizes)
    ToggleMenuItem(MenuItemIndex(newSize), sizes);
  ProjectRowMetrics metrics;
  if (browserControl && GetProjectRowMetrics(newSize, metrics)) {
    SetDataBrowserTableViewRowHeight(browserControl, metrics.rowHeight);
    SetDataBrowserMetric(browserControl, kDataBrowserMetricDisclosureColumnPerDepthGap, false, metrics.indent);
    // Scrolling back to the top keeps rows from being left partly off-screen after their height
    // changes.
    SetDataBrowserScrollPosition(browserControl, 0, 0);
  }
  if (projectPreferences) projectPreferences->SetIntegerValue(kProjectSizeKey, newSize);
}

// Null when the browser has not been made yet or has been let go in Release.
TProjectGroup* TProject::FindGroupByType(OSType type) const {
  return browser ? static_cast<TProjectGroup*>(browser->FindGroupByType(type)) : nullptr;
}

// Index 0 stands for no item here, so it finds no group.
TProjectGroup* TProject::FindGroupByItem(SInt32 index) const {
  if (!browser || index == 0) return nullptr;
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(index, browserControl);
  return node ? static_cast<TProjectGroup*>(browser->FindGroupByItem(node)) : nullptr;
}

// The group of the browser's selection, or null when there is no browser or nothing is selected.
TProjectGroup* TProject::SelectedGroup() const {
  return browser ? static_cast<TProjectGroup*>(browser->GetSelectedGroup()) : nullptr;
}

// Readies a file for a new row. It returns its group and fills item, and it leaves the file
// actually used (the original, or its copy) in preparedFile, which AddFile and AddFiles read
// straight after. It returns null, and adds nothing, for an unnamed file, for a type that is not
// Sources or Resources, or when a copy fails.
TProjectGroup* TProject::PrepareFile(const FSRef& file, Boolean copy, ProjectItemData& item) {
  // A name of any length and script: a stand-in keeps the whole name in the
  // file's settings.
  const Str63 name = ProjectItemNameOfFile(file, projectPreferences);
  if (name.empty()) return nullptr;
  Str255 path = PathOf(file);
  // A path past the short string still tells its folder; one without a Mac
  // Roman form has none (its settings keep its folder).
  if (path.empty() && !PathOf(FSGetParent(file)).empty()) path = PathOf(FSGetParent(file)) + "/";
  TProjectGroup* group = FindGroupByType(GetDocumentType(file));
  if (!group || !IsFileType(group->ITEMTYPE)) return nullptr;
  Err = noErr;
  preparedFile = file;
  TPreferenceHandler* application = ApplicationPreferences();
  // Files are copied when the caller asks for it or when the application's import preference asks
  // for it.
  Boolean copying = copy || (application && application->GetBooleanValue(kGeneralImportCopyFilesKey));
  if (copying) {
    // The copy goes into a Sources or Resources folder beside the bundle, that is in the folder
    // holding it, and the folder is made when it is missing.
    const char* folderName = group->ITEMTYPE == kProjectSourceType ? "Sources" : "Resources";
    FSRef projectFolder = FSGetParent(bundle);
    FSRef target;
    if (FSGetSubFolder(projectFolder, folderName, target) != noErr) {
      // The target folder is made when a copy needs it.
      std::u16string unicode = ProjectNameToUnicode(folderName);
      Err = FSCreateDirectoryUnicode(&projectFolder, unicode.size(), reinterpret_cast<const UniChar*>(unicode.data()),
                                     0, nullptr, &target, nullptr, nullptr);
      if (Err != noErr) {
        UserNotificationDialog(kProjectCopyFailedMessage);
        return nullptr;
      }
    }
    FSRef parent = FSGetParent(file);
    // A file already in the target folder is used where it is.
    if (PathOf(parent) != PathOf(target)) {
      FSRef copied;
      Err = FSCopyObjectSync(&file, &target, nullptr, &copied, 0);
      if (Err != noErr) {
        UserNotificationDialog(kProjectCopyFailedMessage);
        return nullptr;
      }
      preparedFile = copied;
    }
  }
  // The user path is made from the original file's path, even when a copy is used.
  if (application && application->GetBooleanValue(kGeneralImportAddPathKey) && !path.empty()) AddUserPath(path);
  // The item keeps only the name: a file that the search paths would not
  // find where it lies keeps its folder in its settings, or its row would
  // lead nowhere.
  // A name another row has already keeps the folder of that row's file:
  // this file's folder goes into its own row's settings once it has a row.
  const Boolean nameTaken = rowNameCounts != nullptr ? rowNameCounts->count(name.str()) != 0 : GetFileItem(name) != nullptr;
  // Copied files skip this step: their folder is recorded for the row later by RememberRowFolder
  // if needed.
  if (!copying && !nameTaken) RememberFileFolder(name, file);
  // A link the user added as that very file may lead out of the project:
  // its target of now is kept, and the link is sent while it leads there.
  if (!addingFolderItems) RememberAcceptedLink(name, file);
  // A new row starts with only its name set and is marked as needing upload.
  item = ProjectItemData();
  item.name = name;
  item.needsUpload = true;
  return group;
}

// Adds one file as a row. The record is written twice, once to make the row and again once the
// row's index is known, so that the record holds its own index. RememberRowFolder then uses the
// preparedFile that PrepareFile just set.
void TProject::AddFile(const FSRef& file, Boolean copy) {
  ProjectItemData item;
  TProjectGroup* group = PrepareFile(file, copy, item);
  if (group == nullptr) return;
  UInt8 bytes[kProjectItemDataSize];
  EncodeProjectItemData(item, bytes);
  // An insertionContainer of 0 puts the row at the group's root; AddFolder sets it to the folder
  // just made.
  SInt32 index = group->NewItem(bytes, kProjectItemDataSize, SInt32(insertionContainer));
  if (NodeInfoPtr node = group->GetNode(index)) {
    item.index = static_cast<UInt32>(index);
    EncodeProjectItemData(item, bytes);
    std::memcpy(node->DATA, bytes, kProjectItemDataSize);
    RememberRowFolder(node, preparedFile);
  }
}

// Groups the files by target group, keeping each group's file order, and adds each group's files
// in one call. For example, a.js, b.png and c.js give Sources [a, c] and Resources [b]; the last
// file, c, is in Sources, so Resources is added first and c's row ends selected.
void TProject::AddFiles(const std::vector<FSRef>& files, Boolean copy) {
  // Each group's files go in together, in their order: a folder that mixes
  // scripts and images is not added in as many steps as it has changes of
  // kind.
  std::vector<std::pair<TProjectGroup*, std::vector<ProjectItemData>>> runs;
  std::vector<std::vector<FSRef>> runFiles;  // the files of each run, in its order
  TProjectGroup* last = nullptr;
  // The names the rows have, counted once (a walk of the tree for each file
  // would take long in a large project) and kept up as files come.
  std::map<std::string, int> counts = CountRowNames();
  // The caller's map is kept and restored at the end, so a batch inside another batch leaves the
  // outer one's counts in place.
  const std::map<std::string, int>* before = rowNameCounts;
  rowNameCounts = &counts;
  for (const FSRef& file : files) {
    ProjectItemData item;
    TProjectGroup* group = PrepareFile(file, copy, item);
    if (group == nullptr) continue;
    // Counting each name as it is prepared makes a second file of the same name in this batch
    // count as taken.
    ++counts[item.name.str()];
    auto run = std::find_if(runs.begin(), runs.end(), [&](const auto& each) { return each.first == group; });
    if (run == runs.end()) {
      run = runs.insert(runs.end(), {group, {}});
      runFiles.emplace_back();
    }
    run->second.push_back(item);
    // runFiles is indexed in step with runs, because the partition below reorders runs but not
    // runFiles.
    runFiles[size_t(run - runs.begin())].push_back(preparedFile);
    last = group;
  }
  // (Runs are reordered below: each keeps its files beside it.)
  std::vector<std::pair<TProjectGroup*, std::vector<FSRef>>> filesOf;
  // filesOf pairs each group with its files before the reorder, so the files are later found by
  // group rather than by position.
  for (size_t i = 0; i < runs.size(); ++i) filesOf.emplace_back(runs[i].first, runFiles[i]);
  // The last file's group goes last, so that its row ends selected.
  std::stable_partition(runs.begin(), runs.end(), [&](const auto& each) { return each.first != last; });
  struct Record {
    UInt8 bytes[kProjectItemDataSize];
  };
  for (auto& [group, items] : runs) {
    // The records hold the encoded bytes until NewItems has used the pointers to them.
    std::vector<Record> records(items.size());
    std::vector<void*> payloads;
    payloads.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EncodeProjectItemData(items[i], records[i].bytes);
      payloads.push_back(records[i].bytes);
    }
    // ids runs parallel to items, and an id of 0 means that row was not made.
    const std::vector<SInt32> ids = group->NewItems(payloads, kProjectItemDataSize, SInt32(insertionContainer));
    // Each record knows its own row.
    for (size_t i = 0; i < ids.size(); ++i) {
      // A row that is missing or has no data is skipped, and the next one is still written.
      NodeInfoPtr node = ids[i] != 0 ? BrackenrowGetNodeAtIndex(ids[i], browserControl) : nullptr;
      if (node == nullptr || node->DATA == nullptr) continue;
      items[i].index = static_cast<UInt32>(ids[i]);
      EncodeProjectItemData(items[i], records[i].bytes);
      std::memcpy(node->DATA, records[i].bytes, kProjectItemDataSize);
      TProjectGroup* runGroup = group;  // (a lambda takes no structured binding)
      auto own =
          std::find_if(filesOf.begin(), filesOf.end(), [&](const auto& each) { return each.first == runGroup; });
      // Within a run the files keep the order of their items, so entry i is this row's own file.
      if (own != filesOf.end() && i < own->second.size()) RememberRowFolder(node, own->second[i]);
    }
  }
  rowNameCounts = before;
}

// Records the folder of file in the row's own settings. It does so only when another row shares
// its name and resolving the row does not already lead to this same file; otherwise the name alone
// finds the file.
void TProject::RememberRowFolder(NodeInfoPtr node, const FSRef& file) {
  // Only a row whose name another row has, and whose file its name would
  // not lead to.
  FSRef found{};
  if (!projectPreferences || !RowNameShared(node) || (ResolveRow(node, found) && FSCompareFSRefs(&found, &file) == noErr))
    return;
  const std::string folder = FSRefPathText(FSGetParent(file));
  if (folder.empty()) return;
  // The folder is kept as UTF-8 text relative to the bundle, so folders without a Mac Roman path
  // are kept too.
  const std::string text = ProjectFolderText(folder, bundle);
  CFStringRef value = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                              CFIndex(text.size()), kCFStringEncodingUTF8, false);
  if (value == nullptr) return;
  TPreferenceHandlerDictionary* entry = CopyRowInfo(node);
  entry->SetTypeValue(kFileInfoPath, value);
  SaveSettings(entry);
  entry->Release();
  CFRelease(value);
}

// Records the folder of a file in its name's settings, but only when resolving the name does not
// already reach this very file.
void TProject::RememberFileFolder(const Str63& name, const FSRef& file) {
  FSRef found{};
  if (!projectPreferences || (ResolveFile(name, found) && FSCompareFSRefs(&found, &file) == noErr)) return;
  std::string folder = PathOf(FSGetParent(file)).str();
  std::string base = ProjectFolderPath(bundle).str();
  // An empty path has no Mac Roman form or is too long; the folder is then kept as text, relative
  // to the bundle.
  if (folder.empty()) {
    // No Mac Roman form, or past a short string: kept whole, as text.
    folder = FSRefPathText(FSGetParent(file));
    if (!folder.empty()) SetFileInfoFolderText(name, ProjectFolderText(folder, bundle), projectPreferences);
    return;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Inside the project's folder the path stays relative to it, so the
  // project can move as a whole.
  if (!base.empty() && folder.size() >= base.size() && folder.compare(0, base.size(), base) == 0 &&
      (folder.size() == base.size() || folder[base.size()] == '/'))
    folder = "{src}" + folder.substr(base.size());
  // The stored value must fit a Str255; for example, with the project folder "/Site",
  // "/Site/pages" is stored as "{src}/pages". A longer path is not stored.
  if (folder.empty() || folder.size() > 255) return;
  TPreferenceHandlerDictionary* entry = CopyFileInfo(name);
  entry->SetStringValue(kFileInfoPath, Str255(folder));
  SaveSettings(entry);
  entry->Release();
}

// Makes a folder in the selected group, or else in Sources, and makes it the insertion container,
// so files added next go inside it. Without either group, nothing is made.
void TProject::AddFolder(const Str63& name) {
  TProjectGroup* group = SelectedGroup();
  if (!group) group = FindGroupByType(kProjectSourceType);
  if (!group) return;
  insertionContainer = static_cast<UInt32>(group->NewFolder(name, 0));
}

// Only file rows that carry a record are resolved; folder rows and other groups' rows give false.
Boolean TProject::ResolveItem(NodeInfoPtr node, FSRef& file) {
  if (!node || node->DATATYPE == kProjectFolderType || !IsFileType(node->DATATYPE) || !node->DATA) return false;
  return ResolveRow(node, file);
}

// Renames a row's title and, when onDisk is set and the file is found, its file too. Snippets keep
// their name in the first bytes of their data. Types outside the listed five and snippets are
// refused, and a name that does not fit 63 characters brings a dialog instead of being cut.
Boolean TProject::RenameItem(TProjectGroup* group, SInt32 index, const Str255& name, Boolean onDisk) {
  NodeInfoPtr node = group ? group->GetNode(index) : nullptr;
  if (!node || !node->DATA) return false;
  if (node->DATATYPE == kProjectSnippetType) {
    // A snippet's name stops at its first ":".
    if (!GrowGroupPayload(node, kSnippetNameSize)) return false;
    auto* bytes = static_cast<UInt8*>(node->DATA);
    std::string data(reinterpret_cast<const char*>(bytes), size_t(GroupPayloadLength(bytes, node->DATALENGTH)));
    SnippetRename(data, name.view());
    // Only the name area is written back; the rest of the snippet's data stays as it was.
    std::memcpy(bytes, data.data(), kSnippetNameSize);
    return true;
  }
  // Names that do not fit their short string are refused, not cut: a cut
  // name would no longer find its file.
  int width = node->DATATYPE == kProjectSourceType || node->DATATYPE == kProjectResourceType ||
                      node->DATATYPE == kProjectFolderType || node->DATATYPE == kProjectBookmarkType ||
                      node->DATATYPE == kProjectCommandType
                  ? 63
                  : 0;
  if (width == 0) return false;
  if (!NameFits(name.view(), width)) {
    UserNotificationDialog(kProjectNameTooLongMessage);
    return false;
  }
  // A row read short from its file is made whole before its record is
  // written into it.
  if (!MakeProjectRecordWhole(node)) return false;
  if (IsFileType(node->DATATYPE)) {
    ProjectItemData item =
        DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), GroupPayloadLength(node->DATA, node->DATALENGTH));
    FSRef file;
    // The file is renamed before the record is changed, so a failed rename leaves the row as it
    // was. A row whose file cannot be found is renamed only in the project.
    if (onDisk && ResolveItem(node, file)) {
      // A name that gives no Unicode characters counts as a failed rename.
      std::u16string unicode = ProjectNameToUnicode(name);
      if (unicode.empty() ||
          FSRenameUnicode(&file, unicode.size(), reinterpret_cast<const UniChar*>(unicode.data()),
                          kTextEncodingUnicodeDefault, nullptr) != noErr) {
        UserNotificationDialog(kProjectRenameFailedMessage);
        return false;
      }
    }
    item.name = Str63(name);
    UInt8 encoded[kProjectItemDataSize];
    EncodeProjectItemData(item, encoded);
    std::memcpy(node->DATA, encoded, kProjectItemDataSize);
  } else {
    // Folders, bookmarks and commands all begin with their Str63 title.
    auto* bytes = static_cast<UInt8*>(node->DATA);
    Str63 title(name);
    // A Str63 takes 64 bytes, a length byte and 63 characters; clearing all of them first leaves
    // no tail of a longer old title after a shorter new one.
    std::memset(bytes, 0, 64);
    std::memcpy(bytes, title.data(), static_cast<size_t>(title.len()) + 1);
  }
  return true;
}

// Renames a file row to a whole UTF-8 name of any length. Names holding "/", and "." and "..", are
// refused with a dialog; an empty name is refused silently. The row's short name comes from
// ProjectItemNameFor.
Boolean TProject::RenameFileItem(TProjectGroup* group, SInt32 index, const std::string& name, Boolean onDisk) {
  NodeInfoPtr node = group ? group->GetNode(index) : nullptr;
  if (!node || !node->DATA || !IsFileType(node->DATATYPE)) return false;
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    UserNotificationDialog(kProjectRenameFailedMessage);
    return false;
  }
  if (!MakeProjectRecordWhole(node)) return false;
  ProjectItemData item =
      DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), GroupPayloadLength(node->DATA, node->DATALENGTH));
  const Str63 oldName = item.name;
  FSRef file;
  if (onDisk && ResolveItem(node, file)) {
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name.data()),
                                               CFIndex(name.size()), kCFStringEncodingUTF8, false);
    std::u16string unicode;
    if (text != nullptr) {
      unicode.resize(size_t(CFStringGetLength(text)));
      CFStringGetCharacters(text, CFRangeMake(0, CFIndex(unicode.size())), reinterpret_cast<UniChar*>(unicode.data()));
      CFRelease(text);
    }
    if (unicode.empty() ||
        FSRenameUnicode(&file, unicode.size(), reinterpret_cast<const UniChar*>(unicode.data()),
                        kTextEncodingUnicodeDefault, nullptr) != noErr) {
      UserNotificationDialog(kProjectRenameFailedMessage);
      return false;
    }
  }
  const Str63 newName = ProjectItemNameFor(name);
  // The settings under the old name are deep-copied to the new name unless the new name already
  // has settings, so those are never overwritten.
  if (projectPreferences && newName != oldName) {
    // The settings (the folder the file lies in among them) go with the name.
    const Str255 oldKey = FileInfoKey(oldName);
    const Str255 newKey = FileInfoKey(newName);
    CFTypeRef settings = projectPreferences->GetTypeValue(oldKey);
    if (settings != nullptr && !projectPreferences->ContainsValue(newKey)) {
      CFPropertyListRef copy = CFPropertyListCreateDeepCopy(nullptr, settings, kCFPropertyListMutableContainersAndLeaves);
      if (copy != nullptr) {
        projectPreferences->SetTypeValue(newKey, copy);
        CFRelease(copy);
      }
    }
  }
  ProjectItemNameForFile(name, projectPreferences);
  item.name = newName;
  UInt8 encoded[kProjectItemDataSize];
  EncodeProjectItemData(item, encoded);
  std::memcpy(node->DATA, encoded, kProjectItemDataSize);
  // The old entry goes with the last item of its name.
  if (projectPreferences && newName != oldName && GetFileItem(oldName) == nullptr)
    projectPreferences->RemoveValue(FileInfoKey(oldName));
  if (projectPreferences) projectPreferences->SetIntegerValue(kProjectSizeKey, size);  // counts the change
  return true;
}

// Opens the rename sheet for a row's data. It does nothing for groups themselves, without a
// browser, or while the window already shows a sheet, so a choice that arrives twice opens one
// sheet.
void TProject::RenameItem(void* data, UInt32 type, TProjectGroup* group) {
  if (!data || !group || !browser || type == kGroupBrowserGroupType) return;
  const Boolean fileItem = IsFileType(type);
  WindowRef parent = ActiveNonFloatingWindow();
  if (!parent) parent = GetWindow();
  // One sheet at a time: a contextual menu's choice reaches the row's group
  // and, as a command, the window too; the second asks nothing more.
  WindowRef shown = nullptr;
  if (parent && (IsWindowSheet(parent) || (GetWindowSheet(parent, &shown) == noErr && shown != nullptr))) return;
  auto* sheet = new TRenameItem();
  sheet->project = this;
  sheet->data = data;
  sheet->type = type;
  sheet->group = group;
  sheet->browser = browser;
  sheet->SetParent(parent);
  sheet->Create(fileItem ? kRenameFileItemWindowName : kRenameItemWindowName, nib);
  // A sheet whose window could not be made from the interface file is freed at once.
  if (!sheet->window) {
    sheet->Free();
    return;
  }
  Str63 name;
  if (type == kProjectFolderType) {
    name = browser->GetFolderName(data);
  } else if (NodeInfoPtr node = group->NodeOfData(data)) {
    IconRef icon = nullptr;
    // GetDisplay also gives an icon, which is released because only the name is used here.
    group->GetDisplay(node, icon, name);
    if (icon) ReleaseIconRef(icon);
  }
  FSRef file;
  NodeInfoPtr row = fileItem ? group->NodeOfData(data) : nullptr;
  // A row found in its group resolves its own file; otherwise the name is decoded from the data
  // and resolved by name.
  if (fileItem && (row != nullptr ? ResolveRow(row, file)
                                  : ResolveFile(DecodeProjectItemData(static_cast<const UInt8*>(data),
                                                                      GroupPayloadLength(data))
                                                    .name,
                                                file))) {
    sheet->file = file;
    // The options box is enabled only when a file was found, because only then can the file on
    // disk be renamed too.
    if (HIViewRef box = HIViewFind(128, 'OPTI', sheet->window)) HIViewSetEnabled(box, true);
  }
  HIViewRef field = HIViewFind(128, 'NAME', sheet->window);
  sheet->nameField = field;
  if (field) {
    // Files and folders show their whole names.
    NodeInfoPtr node = fileItem || type == kProjectFolderType ? group->NodeOfData(data) : nullptr;
    CFStringRef text = node != nullptr ? group->CopyDisplayText(node) : nullptr;
    if (text == nullptr) text = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
    if (text) {
      HIViewSetText(field, text);
      CFRelease(text);
    }
  }
  sheet->Show();
  // Focus goes to the name field so that typing replaces the name at once.
  if (field) SetKeyboardFocus(sheet->window, field, kControlFocusNextPart);
}

// Err is cleared first, so the value returned is only what opening the new-file window set.
SInt32 TProject::NewFile() {
  Err = noErr;
  OpenNewFileWindow(bundle, projectPreferences, GetWindow());
  return Err;
}

// Removes a row together with its settings. The row's folders and group are opened first, because
// the browser removes only rows that exist.
Boolean TProject::RemoveItem(TProjectGroup* group, SInt32 index) {
  NodeInfoPtr node = group ? group->GetNode(index) : nullptr;
  if (!node || !browserControl) return false;
  // The row must exist to go: the folders and group above it are opened.
  if (CFArrayRef parents = BrackenrowCreateParentArray(index, browserControl)) {
    // The parent array is walked from its last entry down to its second; its first entry is not
    // opened.
    for (CFIndex i = CFArrayGetCount(parents) - 1; i >= 1; --i) {
      auto* parent = static_cast<NodeInfoPtr>(const_cast<void*>(CFArrayGetValueAtIndex(parents, i)));
      if (parent) OpenDataBrowserContainer(browserControl, DataBrowserItemID(parent->INDEX));
    }
    CFRelease(parents);
  }
  // The browser's release hook takes the per-file settings of the items
  // that go (Sources and Resources share them by name); the settings rows
  // have of their own go with them here.
  const std::vector<Str255> own = OwnInfoKeysUnder(node);
  BrackenrowRemoveItem(browserControl, index);
  if (projectPreferences)
    for (const Str255& key : own) projectPreferences->RemoveValue(key);
  if (projectPreferences) projectPreferences->SetIntegerValue(kProjectSizeKey, size);  // counts the removal
  return true;
}

namespace {

// The records of the file rows of that name, made whole, changed and redrawn.
template <typename Change>
void ChangeFileRecords(TProject& project, const Str63& name, Change change) {
  // In each file group the first row of that name is changed, so a name can touch one row in
  // Sources and one in Resources. Rows whose record cannot be made whole are skipped.
  for (TProjectGroup* group : project.groups) {
    if (!IsFileType(group->ITEMTYPE)) continue;
    if (NodeInfoPtr node = group->GetFileItem(name); node && MakeProjectRecordWhole(node)) {
      change(static_cast<UInt8*>(node->DATA));
      if (project.browserControl) BrackenrowUpdateItem(node->INDEX, project.browserControl);
    }
  }
}

}  // namespace

// Byte 68 of the record is the one SetFileEdited also writes and the close calls clear.
void TProject::SetItemEdited(const Str63& name, Boolean edited) {
  ChangeFileRecords(*this, name, [edited](UInt8* bytes) { bytes[68] = edited ? 1 : 0; });
}

// Byte 71 of the record, written by name for every file group's row of that name.
void TProject::SetItemNeedsUpload(const Str63& name, Boolean changed) {
  ChangeFileRecords(*this, name, [changed](UInt8* bytes) { bytes[71] = changed ? 1 : 0; });
}

// A close clears byte 68 and the eight bytes from offset 72.
void TProject::DocumentClosed(const Str63& name) {
  ChangeFileRecords(*this, name, [](UInt8* bytes) {
    bytes[68] = 0;
    std::memset(bytes + 72, 0, 8);
  });
}

namespace {

// The record of the file's own row, made whole, changed and redrawn; by the
// name, as before, for a file no row leads to.
template <typename Change>
void ChangeFileRecord(TProject& project, const FSRef& file, const Str63& name, Change change) {
  // An invalid FSRef, or a file that no row leads to, falls back to changing every file group's
  // row of that name.
  NodeInfoPtr node = FSValidFSRef(file) ? project.FileRow(file) : nullptr;
  if (node == nullptr) {
    ChangeFileRecords(project, name, change);
    return;
  }
  if (!MakeProjectRecordWhole(node)) return;
  change(static_cast<UInt8*>(node->DATA));
  if (project.browserControl) BrackenrowUpdateItem(node->INDEX, project.browserControl);
}

}  // namespace

void TProject::SetFileEdited(const FSRef& file, const Str63& name, Boolean edited) {
  ChangeFileRecord(*this, file, name, [edited](UInt8* bytes) { bytes[68] = edited ? 1 : 0; });
}

void TProject::FileDocumentClosed(const FSRef& file, const Str63& name) {
  ChangeFileRecord(*this, file, name, [](UInt8* bytes) {
    bytes[68] = 0;
    std::memset(bytes + 72, 0, 8);
  });
}

// ---------------------------------------------------------------------------
// Commands

void TProject::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  // The base pane handles the command first. result is set to noErr only for commands handled
  // below; an unknown command returns and leaves result as the base left it.
  TModePane::ProcessCommand(command, event, result);
  auto deselect = [this] {
    if (browserControl) SetDataBrowserSelectedItems(browserControl, 0, nullptr, kDataBrowserItemsAssign);
  };
  // The command is copied, so rewriting its ID does not change what the caller passed in.
  HICommand chosen = command;
  // The "+" above the tree (a control sent it) makes an item of the group that is selected:
  // a command, a bookmark or a snippet; elsewhere, a folder.
  if (chosen.commandID == 'ADIR' && (chosen.attributes & kHICommandFromControl) != 0) {
    if (TProjectGroup* group = SelectedGroup()) {
      if (dynamic_cast<TCommandGroup*>(group) != nullptr) chosen.commandID = 'ACOM';
      if (dynamic_cast<TBookmarkGroup*>(group) != nullptr) chosen.commandID = 'ABOK';
      if (dynamic_cast<TSnippetGroup*>(group) != nullptr) chosen.commandID = 'ASNI';
    }
  }
  switch (chosen.commandID) {
    case 'ABOK':
      deselect();
      if (auto* group = dynamic_cast<TBookmarkGroup*>(FindGroupByType(kProjectBookmarkType)))
        group->NewBookmark(kProjectBookmarkPlaceholder);
      break;
    case 'ACOM': {
      deselect();
      Str31 name("untitled");
      if (AppResources && AppResources->CodeSense) name = Str31(AppResources->CodeSense->GetUniqueCommand());
      if (auto* group = dynamic_cast<TCommandGroup*>(FindGroupByType(kProjectCommandType))) group->NewCommand(name);
      break;
    }
    case 'ASNI':
      deselect();
      if (auto* group = dynamic_cast<TSnippetGroup*>(FindGroupByType(kProjectSnippetType))) group->NewSnippet();
      break;
    case 'ADIR': AddFolder("untitled folder"); break;
    case 'addf': {
      FSRef file{};
      // The file to add comes as an FSRef event parameter; without it the command is not handled.
      if (!event || GetEventParameter(event, 'FREF', typeFSRef, nullptr, sizeof file, nullptr, &file) != noErr)
        return;
      insertionContainer = 0;  // always at the group's root
      deselect();
      AddFile(file, false);
      break;
    }
    // The menu item's index is taken as the size, so the submenu's items must be in size order 1
    // to 4.
    case 'PRJS': SetSize(command.menu.menuItemIndex); break;
    // Cleans the file-system index and then tells the window, through 'sbcl', to follow.
    case 'CLEA':
      if (fileSystem) fileSystem->CleanAll();
      if (WindowRef window = GetWindow()) SendHICommand(GetWindowEventTarget(window), 'sbcl');
      break;
    case 'revP': Err = FSRevealFile(bundle); break;
    case 'new ':
    case 'newC': Err = NewFile(); break;
    case 'AFLE': {
      auto* dialog = new TAddFilesDialog();
      dialog->project = this;
      dialog->OpenDialog();  // frees itself
      break;
    }
    case 'pINF':
      // With no project-info hook installed, the command is left unhandled.
      if (!ProjectGetDialogHooks().OpenProjectInfo) return;
      ProjectGetDialogHooks().OpenProjectInfo(this);
      break;
    case 'fINF': {
      // Only for the tree's own selection: elsewhere the command is another
      // pane's.
      WindowRef window = browserControl ? HIViewGetWindow(browserControl) : nullptr;
      ControlRef focus = nullptr;
      if (!window || GetKeyboardFocus(window, &focus) != noErr || focus != browserControl) return;
      NodeInfoPtr node = BrackenrowGetSelection(browserControl);
      FSRef file;
      // Folder rows and rows whose file cannot be found have no file information.
      if (!node || node->DATATYPE == kProjectFolderType || !ResolveItem(node, file)) return;
      ProjectOpenFileInfo(this, file);
      break;
    }
    case 'COMP': Compile(); break;
    case 'pubx': Publish(); break;
    case 'uplo': {
      // Only for the tree's own selection, and only with one.
      WindowRef window = browserControl ? HIViewGetWindow(browserControl) : nullptr;
      ControlRef focus = nullptr;
      if (!window || GetKeyboardFocus(window, &focus) != noErr || focus != browserControl) return;
      // UploadSelection returns false with no browser or no selection, and the command is then
      // left unhandled.
      if (!UploadSelection()) return;
      break;
    }
    case 'FBGB':
      // Back one level of the focus menu.
      if (browserControl) BrackenrowFocusGoBack(browserControl);
      if (headerToolbar) HIViewSetNeedsDisplay(headerToolbar, true);
      break;
    case 'FOCb':
      // A focus event that the browser does not handle is left unhandled here too.
      if (!event || BrackenrowHandleFocusEvent(event) != noErr) return;
      if (headerToolbar) HIViewSetNeedsDisplay(headerToolbar, true);
      break;
    case 'RENM': {
      NodeInfoPtr node = browserControl ? BrackenrowGetSelection(browserControl) : nullptr;
      TProjectGroup* group = node ? FindGroupByItem(node->INDEX) : nullptr;
      // The sheet is opened for the row's data and type in its own group.
      if (group) RenameItem(node->DATA, node->DATATYPE, group);
      break;
    }
    default: return;
  }
  result = noErr;
}

// ---------------------------------------------------------------------------
// Compiling

void TProject::Compile() {
  // Starts an asynchronous compile of the Sources scripts the index reports as modified. A driver
  // kept from the last compile is freed first; while one runs, the call does nothing. Files that
  // are pages ("html"), have no supported language, or cannot be resolved are skipped.
  if (finishedParser) {
    finishedParser->Free();
    finishedParser = nullptr;
  }
  if (parser) return;  // one compile at a time
  TProjectGroup* sources = FindGroupByType(kProjectSourceType);
  if (!sources) return;
  std::vector<Str63> names = sources->ReturnGroupItems();
  if (names.empty()) return;
  auto* driver = new TSyntaxParser();
  SyntaxParserDestination destination;
  destination.fileSystem = fileSystem;
  destination.collection = fileSystem ? fileSystem->collection : nullptr;
  destination.notification = HandleCompileNotification;
  destination.userData = this;
  driver->SetDestination(destination);
  compileCount = 0;
  compileWindow = false;
  for (const Str63& name : names) {
    FSRef file;
    // Scripts only: a page is checked by tidy, not compiled for symbols.
    const Str63 language = GetSupportedScriptLanguage(name);
    if (language.empty() || language == "html" || !ResolveFile(name, file)) continue;
    // Only files the index marks as modified are compiled.
    if (!fileSystem || !fileSystem->GetFileModifiedWithFSRef(file)) continue;
    SyntaxParserSource source;
    source.file = file;
    // A file open in one of the project's editors is parsed from its text,
    // unsaved changes and all.
    if (auto* open = dynamic_cast<TProjectDocument*>(TApplicationFindDocument(file));
        open && open->project == this && open->editor) {
      source.document = open;
      source.controller = open->editor->source.controller;
    }
    driver->AppendFile(source);
    ++compileCount;
  }
  // The compile window opens only for more files than the threshold, and its count is capped at
  // the SInt16 maximum.
  compileWindow = compileCount > kProjectCompileWindowThreshold;
  if (compileCount > 0) {
    parser = driver;
    if (compileWindow) compiler = OpenCompileWindow(driver, SInt16(std::min<SInt32>(compileCount, 32767)));
    driver->ParseBatch(kSyntaxParserAsynchMode | kSyntaxParserCompileMode);
  } else {
    UserNotificationDialog(kProjectNothingToCompileMessage);
    // The notification is cleared first, so releasing the unused driver reports nothing into the
    // project.
    driver->destination.notification = nullptr;
    driver->Release();
    driver->Free();
  }
}

namespace {

// The compile window goes once the event that ended the compile is over:
// its own Stop button may be what ended it.
void CloseCompileWindow(EventLoopTimerRef timer, void* data) {
  // The timer fires once and is removed at once.
  RemoveEventLoopTimer(timer);
  auto window = static_cast<WindowRef>(data);
  // The window may have gone between the timer being installed and firing, so it is checked before
  // its object is removed.
  if (window && IsValidWindowPtr(window))
    if (TWindow* object = GetWindowObject(window)) object->Remove();
}

}  // namespace

// Receives the driver's notifications for this project. Nothing is done once the project is
// releasing. Start and finish set or clear byte 69 of the file's Sources row, and a finish also
// updates that file's open editor. Progress goes to the compile window. The release hands the
// driver over to be freed later.
void TProject::HandleCompileNotification(FileDescriptorPtr descriptor, const SyntaxParserSource& source,
                                         SInt16 kind, void* data, void* userData) {
  auto* project = static_cast<TProject*>(userData);
  if (!project || project->releasing) return;
  switch (kind) {
    case kSyntaxParserNotifyStarted:
    case kSyntaxParserNotifyFinished: {
      Str63 name = ProjectItemNameFor(FSGetFullName(source.file));
      TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
      NodeInfoPtr node = sources ? sources->GetFileItem(name) : nullptr;
      // The row is found by name again on each notification, because it may have been removed
      // while the compile ran.
      if (!node || !node->DATA) break;  // removed while the compile ran
      if (!MakeProjectRecordWhole(node)) break;
      static_cast<UInt8*>(node->DATA)[69] = kind == kSyntaxParserNotifyStarted ? 1 : 0;
      if (project->browserControl) BrackenrowUpdateItem(node->INDEX, project->browserControl);
      // The open document's editor shows the symbols just parsed from it.
      auto* open = dynamic_cast<TSourceDocument*>(source.document);
      // The index keys a file by its place under the project folder.
      if (kind == kSyntaxParserNotifyFinished && open && descriptor && project->fileSystem &&
          project->fileSystem->GetFileKey(open->file) == descriptor->fileName) {
        if (open->editor) {
          // The editor takes an update for a saved text; unsaved changes
          // parsed here are still unsaved.
          const Boolean modified = open->modified;
          open->editor->Update(descriptor);
          // The modified state is put back when the update cleared it, because the text parsed was
          // the editor's own unsaved text.
          if (modified && !open->modified) open->SetModifiedState(true);
        }
        if (WindowRef window = project->browserControl ? HIViewGetWindow(project->browserControl) : nullptr)
          SendDocumentCommand(open, 'sptm', GetWindowEventTarget(window));
      }
      break;
    }
    case kSyntaxParserNotifyProgress:
      if (project->compiler) {
        CFRange range{0, 100};
        // Without range data the progress is given as 0 to 100.
        if (data) range = *static_cast<const CFRange*>(data);
        project->compiler->Update(descriptor, range);
      }
      break;
    case kSyntaxParserNotifyReleased: {
      // The driver is inside its own release: it is freed later.
      project->finishedParser = project->parser;
      project->parser = nullptr;
      project->compileWindow = false;
      project->SaveIndex();
      if (TCompileWindow* window = project->compiler) {
        project->compiler = nullptr;
        window->parser = nullptr;
        EventLoopTimerRef timer = nullptr;
        // A timer with no delay closes the window after this event has finished, which avoids
        // removing a window whose own Stop button may be running.
        InstallEventLoopTimer(GetMainEventLoop(), 0, 0, NewEventLoopTimerUPP(CloseCompileWindow), window->window,
                              &timer);
      }
      // 'REFR' asks the window to redraw with the new index.
      if (WindowRef window = project->GetWindow()) SendHICommand(GetWindowEventTarget(window), 'REFR');
      break;
    }
    default: break;
  }
}

// Called when a document goes away during a compile. A document being read right now cancels the
// whole compile; a queued one is cleared from its entries, so they are read from disk.
void TProject::ForgetDocument(TDocument* document) {
  if (!parser || !document) return;
  if (parser->current && parser->current->source.document == document) {
    // Its text is being read right now: the compile stops.
    CancelCompile();
    return;
  }
  if (parser->queue)
    for (CFIndex i = 0, n = CFArrayGetCount(parser->queue); i < n; ++i) {
      auto* entry = static_cast<SyntaxParserSource*>(const_cast<void*>(CFArrayGetValueAtIndex(parser->queue, i)));
      if (entry && entry->document == document) {
        entry->document = nullptr;
        entry->controller = nullptr;  // read from the file instead
      }
    }
}

// parser is cleared and its notification removed before Terminate, so the termination reports
// nothing back and no later notification finds the driver. The compile window is removed at once,
// after its link to the driver is cut.
void TProject::CancelCompile() {
  if (parser) {
    TSyntaxParser* running = parser;
    parser = nullptr;
    running->destination.notification = nullptr;
    running->Terminate();
    running->Free();
  }
  if (compiler) {
    compiler->parser = nullptr;
    compiler->Remove();
    compiler = nullptr;
  }
  compileWindow = false;
}

// ---------------------------------------------------------------------------
// The project's window

void TProject::AppendDocument(TWindow* window) {
  // A project has one TDocument, made from the bundle on first use and given to each window
  // appended.
  if (!window) return;
  if (!document) {
    document = new TDocument();
    document->Create(bundle);
  }
  SetOwner(window);
  window->SetDocument(document);
}

// Returns 0 when there is no temporary folder, so nothing needs asking, and -1 when the save sheet
// has been opened.
SInt32 TProject::SaveTemporary() {
  if (!FSRefExists(temporaryFolder)) return 0;
  OpenSaveProjectWindow(temporaryFolder, 1, kProjectSaveTemporaryTitle, kProjectSaveTemporaryMessage,
                        GetWindowObject(GetWindow()));
  return -1;
}

// ---------------------------------------------------------------------------

void TProject::SaveAll() {
  // The groups, the settings and the index are saved in that order, and failures are collected
  // between the begin and end of the report.
  BeginFileSaveReport();
  if (browser && TBrowser::IsLive(browser)) browser->SaveGroups();
  if (projectPreferences) SaveSettings(projectPreferences);
  SaveIndex();
  EndFileSaveReport();
}

void TProject::SaveSettings(TPreferenceHandler* settings) {
  // Err is cleared first, so the report names only a failure of this save.
  Err = noErr;
  settings->Synchronize();
  // The settings keep their changes counted, so the next save writes them.
  ReportFileNotSaved("project.plist", Err);
}

void TProject::SaveIndex() {
  // Without a file-system index there is nothing to save or report.
  if (!fileSystem) return;
  Err = noErr;
  fileSystem->Save();
  ReportFileNotSaved("FileSystem.plist", Err);
}

// Tears the project down in an order the parts depend on. Info windows store their values while
// the settings still exist, the compile and uploads stop before the project goes, the browser
// saves its groups before they are freed, and SaveAll runs before the index and settings are
// released.
void TProject::Release() {
  releasing = true;
  // The settings and file information windows of this project store their
  // values while its preferences are still there.
  CloseProjectInfoWindows(projectPreferences);
  // A compile still under way must not report into a freed project.
  CancelCompile();
  EndUploads();
  if (finishedParser) {
    finishedParser->Free();
    finishedParser = nullptr;
  }
  uploads.clear();
  transfers.clear();
  // Open documents are detached, so that they no longer reach the project once it is gone.
  for (TProjectDocument* document : documents) document->project = nullptr;
  documents.clear();
  // The browser saves the groups as it goes (a browser its view let go of
  // saved them then), before the groups it shows.
  if (browser && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  SaveAll();
  if (fileSystem) {
    fileSystem->Release();
    fileSystem = nullptr;
  }
  browserControl = nullptr;
  if (document) {
    document->Release();
    document = nullptr;
  }
  for (TProjectGroup* group : groups) group->Free();
  groups.clear();
  if (headerMenu) ReleaseMenu(headerMenu);
  headerMenu = nullptr;
  if (actionMenu) ReleaseMenu(actionMenu);
  actionMenu = nullptr;
  if (searchPaths) {
    CFRelease(searchPaths);
    searchPaths = nullptr;
  }
  // The settings handler is kept locally and released only after the pane teardown, which may
  // still read the preferences.
  TPreferenceHandlerFile* handler = projectPreferences;
  projectPreferences = nullptr;
  preferences = nullptr;
  // A pane with a window or view is freed by its base release, so the function returns without
  // deleting itself; otherwise it deletes itself.
  if (nibWindow || paneView) {
    TModePane::Release();  // frees the object
    if (handler) handler->Release();
    return;
  }
  if (handler) handler->Release();
  delete this;
}

// ---------------------------------------------------------------------------

namespace {

// The interface file of projects made without an application (tools and
// tests): the bundle's "main", opened once.
}  // namespace

// The header menu is made even without a toolbar, because Create hands it to the browser as its
// focus menu. With a toolbar, a "Project" button opens that menu and a right-anchored back button
// sends 'FBGB'.
void TProject::SetHeaderToolbar(ControlRef toolbar) {
  headerToolbar = toolbar;
  if (!headerMenu && CreateNewMenu(0, 0, &headerMenu) == noErr) SetContextualMenuFont(headerMenu);
  if (!toolbar) return;
  ToolbarSetOptions(toolbar, ToolbarOption(kToolbarOptionHideSeparators));
  ToolbarCallbacks callbacks{};
  ToolbarSetCallbacks(toolbar, callbacks, this);
  ToolbarAddButton(toolbar, "Project", nullptr, kMenuIconRefType, headerMenu, 0, kToolbarItemDefaultOptions, this);
  IconRef back = nullptr;
  if (GetIconRef(kOnSystemDisk, kQuorvelCreator, 'bktb', &back) != noErr) back = nullptr;
  ToolbarAddButton(toolbar, "", back, kMenuIconRefType, nullptr, 'FBGB', ToolbarOption(kToolbarItemAnchoredRight), this);
  if (back) ReleaseIconRef(back);
}

// The "+" button sends 'ADIR' from a control, which ProcessCommand turns into the selected group's
// command. The action button carries the action menu, and actionItem keeps it so that
// SetActionMenu can swap the menu later.
void TProject::SetToolbar(ControlRef lower) {
  toolbar = lower;
  if (!toolbar) return;
  IconRef add = nullptr;
  if (GetIconRef(kOnSystemDisk, kSystemIconsCreator, 'GADD', &add) != noErr) add = nullptr;
  ToolbarAddButton(toolbar, "", add, kMenuIconRefType, nullptr, 'ADIR', kToolbarItemDefaultOptions, this);
  if (add) ReleaseIconRef(add);
  if (!actionMenu) actionMenu = CreateActionMenu();
  if (actionMenu) SetContextualMenuFont(actionMenu);
  IconRef action = nullptr;
  if (GetIconRef(kOnSystemDisk, kSystemIconsCreator, 'ACTO', &action) != noErr) action = nullptr;
  actionItem = ToolbarAddButton(toolbar, "", action, kMenuIconRefType, actionMenu, 0, kToolbarItemDefaultOptions, this);
  if (action) ReleaseIconRef(action);
}

// The old menu is released only when a different one takes its place, so passing the current menu
// again keeps it.
void TProject::SetActionMenu(MenuRef menu) {
  if (actionMenu && actionMenu != menu) ReleaseMenu(actionMenu);
  actionMenu = menu;
  if (toolbar && actionItem) ToolbarSetItemMenu(toolbar, actionItem, menu);
}

// Null when there is no interface file or it has no "Actions Menu".
MenuRef TProject::CreateActionMenu() {
  MenuRef menu = nullptr;
  if (!nib || CreateMenuFromNib(nib, CFSTR("Actions Menu"), &menu) != noErr) return nullptr;
  return menu;
}

// 'udsp' tells the window that the pane's mode changed.
void TProject::ModeChanged() {
  if (WindowRef window = GetWindow()) SendHICommand(GetWindowEventTarget(window), 'udsp');
}

// FSRef blocks for a group's resolvable file rows; null when the group is missing or not one file
// resolves, where CopyProjectSearchFiles returns an empty array instead.
CFArrayRef TProject::CopyGroupFSRefs(OSType type) {
  TProjectGroup* group = FindGroupByType(type);
  if (!group) return nullptr;
  CFMutableArrayRef files = CFArrayCreatePascal();
  for (NodeInfoPtr node : group->Items()) {
    FSRef file;
    if (!ResolveItem(node, file)) continue;
    if (Ptr block = NewPtrCopy(&file, sizeof file)) CFArrayAppendValue(files, block);
  }
  if (CFArrayGetCount(files) == 0) {
    CFRelease(files);
    return nullptr;
  }
  return files;
}

// Returns the record data of the first row of that name, with the groups searched in their order;
// nullptr when none has it.
void* TProject::GetFileItem(const Str63& name) {
  for (TProjectGroup* group : groups)
    if (NodeInfoPtr node = group->GetFileItem(name)) return node->DATA;
  return nullptr;
}

// A match is by short name, so any row of the same name counts, whichever file it leads to.
Boolean TProject::ContainsFile(const FSRef& file) {
  return GetFileItem(ProjectItemNameFor(FSGetFullName(file))) != nullptr;
}

// Marks the Sources row of that name as transferring in byte 70, which RemoveTransfer clears. The
// index is recorded even when its record cannot be made whole.
void TProject::AppendTransfer(const Str63& name) {
  TProjectGroup* sources = FindGroupByType(kProjectSourceType);
  NodeInfoPtr node = sources ? sources->GetFileItem(name) : nullptr;
  if (!node) return;
  transfers.push_back(node->INDEX);
  if (!MakeProjectRecordWhole(node)) return;
  static_cast<UInt8*>(node->DATA)[70] = 1;
  if (browserControl) BrackenrowUpdateItem(node->INDEX, browserControl);
}

// Only an index in the list is cleared, and the row's byte is reset only for a file row whose
// record can be made whole.
void TProject::RemoveTransfer(SInt32 index) {
  auto at = std::find(transfers.begin(), transfers.end(), index);
  if (at == transfers.end()) return;
  transfers.erase(at);
  NodeInfoPtr node = browserControl ? BrackenrowGetNodeAtIndex(index, browserControl) : nullptr;
  if (node && IsFileType(node->DATATYPE) && node->DATA && MakeProjectRecordWhole(node)) {
    static_cast<UInt8*>(node->DATA)[70] = 0;
    BrackenrowUpdateItem(index, browserControl);
  }
}

Boolean TProject::IsFileTransfering(SInt32 index) {
  return std::find(transfers.begin(), transfers.end(), index) != transfers.end();
}

// Creates the pane and its browser. The toolbar and tree are found by view ID, and either may be
// missing. The header toolbar is set up before the browser, because the browser takes its header
// menu.
void TProject::Create(const Str63& name, IBNibRef nib) {
  this->nib = nib;
  TModePane::Create(name, nib);
  SetClassString("TProject");
  transfers.clear();
  insertionContainer = 0;
  HIViewRef toolbar = nullptr, tree = nullptr;
  if (paneView) {
    if (HIViewFindByID(paneView, HIViewID{'TOOL', 129}, &toolbar) != noErr) toolbar = nullptr;
    if (HIViewFindByID(paneView, HIViewID{'BROW', 128}, &tree) != noErr) tree = nullptr;
  }
  SetHeaderToolbar(toolbar);
  browser = new TProjectBrowser();
  browser->project = this;
  browser->bundle = bundle;
  browser->focusMenu = headerMenu;
  browser->nib = nib;
  browser->SetOptions(kBrackenrowAllocateTree | kBrackenrowColorBackground | kBrackenrowArrangeRowOrder |
                      kBrackenrowDrawOutlines);
  browser->Create(tree);
  browser->SetClassString("TProject");
  browserControl = tree;
  browser->SetFocus(0);
  if (tree) {
    if (AppResources && AppResources->SelectionImage) BrackenrowSetSelectionImage(tree, AppResources->SelectionImage);
    BrackenrowSetDragColumn('DATA', tree);
    SetDataBrowserListViewDisclosureColumn(tree, 'DATA', true);
  }
}

// Uses the application's interface file first, then the current application's; otherwise the
// bundle's "main" is opened once and kept, even when that open fails and gives null.
IBNibRef ProjectInterfaceFile() {
  if (ApplicationNib != nullptr) return ApplicationNib;
  if (CurrentApplication != nullptr && CurrentApplication->GetNibRef() != nullptr)
    return CurrentApplication->GetNibRef();
  static IBNibRef own = [] {
    IBNibRef ref = nullptr;
    if (CreateNibReference(CFSTR("main"), &ref) != noErr) ref = nullptr;
    return ref;
  }();
  return own;
}

// Builds a whole project pane: the pane, five groups each with its settings file and folder type,
// the file-system index, and the settings, before the groups are loaded, because loading reads
// settings.
TProject* CreateProjectPane(const FSRef& bundle, IBNibRef nib) {
  if (!nib) nib = ProjectInterfaceFile();
  // The pane's header toolbar is a view class of its own, which start-up
  // registers; a program that opens a project without it (tools, tests)
  // would get no pane, and no groups, otherwise. Registering again does
  // nothing.
  RegisterToolbarViewClass();
  auto* project = new TProject();
  project->bundle = bundle;
  project->Create("Project Pane", nib);
  struct GroupSpec {
    TProjectGroup* group;
    const char* file;
    const char* title;
    OSType type, folder;
  };
  const GroupSpec specs[] = {
      {new TFileGroup(), "sources.plist", "Sources", kProjectSourceType, 'pFLD'},
      {new TResourceGroup(), "resources.plist", "Resources", kProjectResourceType, 'pRSC'},
      {new TSnippetGroup(), "snippets.plist", "Snippets", kProjectSnippetType, 'pSNP'},
      {new TBookmarkGroup(), "bookmarks.plist", "Bookmarks", kProjectBookmarkType, 'pBOK'},
      {new TCommandGroup(), "commands.plist", "Commands", kProjectCommandType, 'pCMD'},
  };
  for (const GroupSpec& spec : specs) {
    spec.group->owner = project;
    // Each group is given its owner before Initialize, and the browser is told of it in the same
    // order as the list.
    spec.group->Initialize(spec.file, spec.title, spec.type, kQuorvelCreator, spec.folder);
    project->groups.push_back(spec.group);
    if (project->browser) project->browser->AddGroup(spec.group);
  }
  FSRef folder;
  // The index exists only when the bundle has its Preferences folder; its root is the folder
  // holding the bundle.
  if (FSGetSubFolder(bundle, kProjectPreferencesFolder, folder) == noErr) {
    project->fileSystem =
        CreateFileSystem(folder, AppResources ? AppResources->SyntaxCollection : nullptr, nullptr);
    if (project->fileSystem) project->fileSystem->SetRoot(FSGetParent(bundle));
  }
  // Err from SetDefaultPreferences is put back after LoadGroups, so the caller sees whether the
  // settings loaded rather than the last group's status.
  Err = project->SetDefaultPreferences();
  OSStatus status = Err;
  if (project->browser) project->browser->LoadGroups();
  Err = status;
  return project;
}
