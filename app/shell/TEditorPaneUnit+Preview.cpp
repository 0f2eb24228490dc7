// The editor pane's preview: the URL of the document by preview mode, opened
// in a page beside the text (or in the user's browser). Pages of the
// document's own text and of a run's output are shown from memory at the
// document's address; another program gets a private copy. Nothing is
// written beside the user's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "EditorUtilities.h"
#include "Folders.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "TEditorPaneUnit.h"
#include "TEditorWindowUnit.h"
#include "TFileInfoUnit.h"
#include "TGroupBrowserUnit.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "brackenrow/Brackenrow.h"
#include "TPreviewPaneUnit.h"
#include "TQVEditorUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWASTEViewUnit.h"
#include "WASTE.h"

namespace {

constexpr SInt16 kCGImageType = 7;

// The whole POSIX path of an item; empty when it cannot be made.
std::string WholePath(const FSRef& ref) {
  char path[PATH_MAX + 1] = {0};
  if (!FSValidFSRef(ref) || FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) != noErr)
    return std::string();
  return path;
}

std::string WholeName(TDocument* document) {
  if (document == nullptr) return std::string();
  if (FSValidFSRef(document->file)) return FSGetFullName(document->file);
  return document->name.str();
}

std::string ParentPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

std::string ReplaceBlanks(const std::string& url) { return ReplaceCharacter(url, ' ', "%20"); }

// The line break the document writes: its own setting, else the one its
// file was read with.
std::string LineBreak(TDocument* document) {
  if (document != nullptr && !document->lineEndings.empty()) return document->lineEndings.str();
  if (auto* text = dynamic_cast<TWASTEDocument*>(document)) {
    switch (text->format.endOfLine & weEndOfLineMask) {
      case weEndOfLineCR: return "\r";
      case weEndOfLineCRLF: return "\r\n";
      default: break;
    }
  }
  return "\n";
}

// Writes the bytes into a new file of the name in a fresh folder of the
// private temporary folder, readable by the user alone; its path, or empty.
std::string WritePrivateCopy(const std::string& name, const std::string& bytes) {
  FSRef temporary{};
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, true, &temporary) != noErr) return std::string();
  const std::string base = WholePath(temporary);
  if (base.empty()) return std::string();
  std::string folder = Joined(base, "preview-XXXXXX");
  if (mkdtemp(folder.data()) == nullptr) return std::string();
  const std::string path = Joined(folder, name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    rmdir(folder.c_str());
    return std::string();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  if (close(fd) != 0 || done != bytes.size()) {
    unlink(path.c_str());
    rmdir(folder.c_str());
    return std::string();
  }
  return path;
}

// Removes a copy made by WritePrivateCopy, and its folder.
void RemovePrivateCopy(const std::string& path) {
  if (path.empty()) return;
  unlink(path.c_str());
  rmdir(ParentPath(path).c_str());
}

std::string Lowered(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and URLs

std::string PreviewTemporaryName(const std::string& displayName, Boolean html, Boolean hasFile) {
  if (!hasFile) return "untitled.qv.html";
  return html ? displayName : displayName + ".html";
}

std::string PreviewWithBase(const std::string& html, const std::string& folderURL) {
  const std::string lower = Lowered(html);
  for (size_t at = lower.find("<base"); at != std::string::npos; at = lower.find("<base", at + 5)) {
    const char next = at + 5 < lower.size() ? lower[at + 5] : '>';
    if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' || next == '/') return html;
  }
  std::string escaped;
  for (char c : folderURL) escaped += c == '"' ? std::string("%22") : std::string(1, c);
  const std::string element = "<base href=\"" + escaped + "\">";
  // Into the head when there is one; before everything else otherwise (the
  // page's head then begins with it).
  for (size_t at = lower.find("<head"); at != std::string::npos; at = lower.find("<head", at + 5)) {
    const char next = at + 5 < lower.size() ? lower[at + 5] : ' ';
    if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r') continue;
    const size_t close = html.find('>', at);
    if (close == std::string::npos) break;
    return html.substr(0, close + 1) + element + html.substr(close + 1);
  }
  return element + html;
}

std::string PreviewEncodePath(std::string_view path) { return PercentEncode(path, "-._~/!$&'()*+,;=:@"); }

std::string PreviewFileURL(const std::string& path) { return "file://" + PreviewEncodePath(path); }

const char kPreviewShowsSavedFile[] =
    "This page shows the file as last saved: the changes not yet saved are not in it.";

std::string PreviewLocationURL(const std::string& location, const std::string& pathInProject) {
  if (pathInProject.empty()) return location;
  // The location's own path: after the host, before any query or fragment.
  const size_t scheme = location.find("://");
  const size_t pathStart = scheme == std::string::npos ? 0 : location.find('/', scheme + 3);
  const size_t end = location.find_first_of("?#", pathStart == std::string::npos ? location.size() : pathStart);
  const std::string base = location.substr(0, end == std::string::npos ? location.size() : end);
  const std::string rest = end == std::string::npos ? std::string() : location.substr(end);
  if (pathStart != std::string::npos) {
    const std::string path = base.substr(pathStart);
    const std::string last = path.substr(path.rfind('/') + 1);
    const size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot + 1 < last.size()) return location;  // a page of its own
  }
  std::string below = pathInProject;
  while (!below.empty() && below.front() == '/') below.erase(0, 1);
  const std::string joined = base.empty() || base.back() != '/' ? base + "/" : base;
  return joined + PreviewEncodePath(below) + rest;
}

std::string PreviewDocumentURL(const PreviewRequest& request, std::string& message) {
  message.clear();
  std::string url = request.userPathIsURL ? PreviewLocationURL(request.userPath, request.pathInProject)
                                          : request.userPath;
  const Str63& mode = request.mode;
  if (mode == "Precompiled") {
    // The page of the last run, at the document's address, whatever the
    // project says.
    if (request.documentURL.empty()) return std::string();
    url = request.documentURL;
  } else if (url.empty() && mode == "Disk") {
    url = request.documentURL.empty() ? std::string("about:blank") : request.documentURL;
  } else if (url.empty() && mode == "Server") {
    if (request.server.Name.empty()) {
      message = "There was no server specified";
      return std::string();
    }
    // The page is where uploads put the file, below the server's address.
    url = GetHTTPServerURL(request.server,
                           PreviewEncodePath(request.remotePath.empty() ? request.name : request.remotePath));
    const std::string removed = request.server.PublicFolder.str();
    if (!removed.empty())
      for (size_t at = url.find(removed); at != std::string::npos; at = url.find(removed, at)) url.erase(at, removed.size());
  } else if (url.empty() && mode == "Localhost") {
    if (request.folder.empty()) return std::string();
    const std::string path = Joined(request.folder, request.name);
    const std::string query = request.server.Query.str();
    url = FormatLocalhostURL(PreviewEncodePath(path) + (query.empty() ? std::string() : "?" + query));
    if (url.empty()) {
      message = "the file " + path + (query.empty() ? std::string() : "?" + query) +
                " does not descend from the \"Sites\" folder. Files must be located in Sites folder to be "
                "previewed in localhost mode.";
      return std::string();
    }
  }
  return ReplaceBlanks(url);
}

// ---------------------------------------------------------------------------
// The pane

std::string TEditorPane::CurrentText() {
  // The text as it stands, in UTF-8 (an empty document makes an empty page).
  Ptr text = editor != nullptr && editor->view != nullptr ? editor->view->CopyText('utf8') : nullptr;
  std::string bytes;
  if (text != nullptr) {
    const std::string lineBreak = LineBreak(document);
    const size_t size = size_t(GetPtrSize(text));
    bytes.reserve(size);
    for (size_t i = 0; i < size; ++i) {
      if (text[i] == '\r') bytes += lineBreak;
      else bytes += text[i];
    }
    DisposePtr(text);
  }
  return bytes;
}

std::string TEditorPane::DocumentURL() {
  if (document == nullptr || !FSValidFSRef(document->file)) return std::string();
  const std::string path = WholePath(document->file);
  return path.empty() ? std::string() : PreviewFileURL(path);
}

namespace {

// A file for another program: the text in a private copy (a base element
// points at the document's folder), remembered so that the next one
// replaces it; an invalid reference when none could be written.
FSRef HandOver(TEditorPane* pane, const std::string& html) {
  FSRef ref{};
  TDocument* document = pane->document;
  if (document == nullptr) return ref;
  const Boolean hasFile = FSValidFSRef(document->file);
  const Boolean isHTML = hasFile && FSConformsToUTIdentifier(document->file, "public.html");
  std::string bytes = html;
  if (hasFile) {
    const std::string folder = ParentPath(WholePath(document->file));
    if (!folder.empty()) bytes = PreviewWithBase(html, PreviewFileURL(Joined(folder, "")));
  }
  const std::string path = WritePrivateCopy(PreviewTemporaryName(WholeName(document), isHTML, hasFile), bytes);
  if (path.empty()) {
    Err = ioErr;
    return ref;
  }
  RemovePrivateCopy(pane->handedCopy);
  pane->handedCopy = path;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr) ref = FSRef{};
  return ref;
}

// The file's path below the project's root folder: its row's place in the
// project's tree (the row that is this very file, whatever other rows share
// its name). A file the project does not hold gives its name alone.
std::string PathInProject(TProject* project, const FSRef& file, const std::string& wholeName) {
  NodeInfoPtr row = project != nullptr ? project->FileRow(file) : nullptr;
  const std::string place = row != nullptr ? project->RowPlace(row) : std::string();
  return place.empty() ? wholeName : place;
}

std::string URLOfRef(const FSRef& ref) {
  std::string url;
  if (CFStringRef whole = FSValidFSRef(ref) ? FSCopyURLString(ref) : nullptr) {
    url = UTF8FromCFString(whole);
    CFRelease(whole);
  }
  return url;
}

}  // namespace

FSRef TEditorPane::UpdateTemporaryFile() {
  if (document == nullptr) return FSRef{};
  return HandOver(this, CurrentText());
}

void TEditorPane::PreviewDocument(const Str63& mode, Boolean useApplication, const FSRef* application,
                                  const FTPServerInfo& server) {
  if (document == nullptr) return;
  FSRef app = PreviewApplication();
  if (application != nullptr && FSValidFSRef(*application)) {
    app = *application;
    useApplication = true;
  }
  PreviewRequest request;
  request.mode = mode;
  request.name = WholeName(document);
  request.server = server;
  request.documentURL = DocumentURL();
  if (FSValidFSRef(document->file)) request.folder = ParentPath(WholePath(document->file));
  if (project != nullptr) {
    // The project's preview paths for the file: its own, else the project's.
    const EditorWindowHooks& hooks = EditorWindowGetHooks();
    FSRef bundle{};
    if (hooks.ProjectBundle != nullptr) hooks.ProjectBundle(project, bundle);
    if (CFDictionaryRef info = hooks.CopyFileInfo != nullptr ? hooks.CopyFileInfo(project, document->file, document->name) : nullptr) {
      TPreferenceHandlerFile values;
      values.fValues = CFDictionaryCreateMutableCopy(nullptr, 0, info);
      SInt16 kind = 0;
      request.userPath = GetActiveUserPath(document->name, bundle, "FileInfoPreviewPaths", &values, &kind);
      request.userPathIsURL = kind == kUserPathURL;
      if (values.fValues != nullptr) CFRelease(values.fValues);
      values.fValues = nullptr;
      CFRelease(info);
    }
    TPreferenceHandler* prefs = hooks.ProjectPreferences != nullptr ? hooks.ProjectPreferences(project) : nullptr;
    if (request.userPath.empty() && prefs != nullptr) {
      SInt16 kind = 0;
      request.userPath = GetActiveUserPath(document->name, bundle, "ProjectPreviewPaths", prefs, &kind);
      request.userPathIsURL = kind == kUserPathURL;
    }
    if (request.userPathIsURL && FSValidFSRef(document->file))
      request.pathInProject = PathInProject(project, document->file, request.name);
    // Through the server, the page is the file where uploads put it.
    ProjectFileDestination destination;
    if (mode == "Server" && FSValidFSRef(document->file) &&
        project->FileDestination(document->file, nullptr, destination) == kProjectDestinationReady)
      request.remotePath = destination.folder.empty() ? destination.name : destination.folder + "/" + destination.name;
  }
  if (request.userPathIsURL && request.pathInProject.empty()) request.pathInProject = request.name;
  std::string message;
  const std::string url = PreviewDocumentURL(request, message);
  if (!message.empty()) {
    UserNotificationDialog(Str255(message.c_str()));
    return;
  }
  if (url.empty()) return;
  // "Disk" without a preview path shows the text as it stands, "Precompiled"
  // the last run's output: pages from a text, at the document's address.
  const Boolean fromText = mode == "Disk" && request.userPath.empty();
  const Boolean fromRun = mode == "Precompiled";
  PreviewPage page;
  page.baseURL = request.documentURL;
  if (fromText) {
    page.html = CurrentText();
    page.source = document;
  } else if (fromRun) {
    page.html = runPage;
  }
  // No browser application chosen (none stored, or it is gone): the page
  // shows here rather than nowhere.
  if (useApplication && !FSValidFSRef(app)) useApplication = false;
  if (!useApplication) {
    auto* window = dynamic_cast<TEditorWindow*>(OwnerWindow());
    if (window == nullptr) return;
    window->NewURLString(url, this, fromText || fromRun ? &page : nullptr);
    // A page a server makes comes from the saved file: while the text has
    // changes not saved, the page says so.
    const Boolean served = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    if (served && !fromText && !fromRun && document->modified && overlay != nullptr && TPaneIsLive(overlay))
      if (auto* preview = dynamic_cast<TPreviewPane*>(overlay)) preview->SetNotice(kPreviewShowsSavedFile);
    // The tab keeps a borrowed image, so one image serves every pane.
    static CGImageRef previewImage = LoadPNGImage("Preview_16x16.png", "Images/Application Images");
    SetAppearance(document->name, previewImage, kCGImageType);
    return;
  }
  std::string handed = url;
  if (fromRun || (fromText && (document->modified || request.documentURL.empty()))) {
    // Another program needs a file: a private copy (the saved file itself
    // when it holds the text).
    handed = URLOfRef(HandOver(this, page.html));
    if (handed.empty()) return;
  }
  LSOpenURLWithApplication(Str255(handed.c_str()), app);
}

void TEditorPane::PreviewNewWindow() {
  if (document == nullptr) return;
  PreviewPage page;
  page.html = CurrentText();
  page.baseURL = DocumentURL();
  page.source = document;
  const std::string url = page.baseURL.empty() ? std::string("about:blank") : page.baseURL;
  if (auto* previews = dynamic_cast<TEditorWindow*>(FindPreviewEditor())) {
    previews->NewURLString(url, nullptr, &page);
    if (previews->window != nullptr) SelectWindow(previews->window);
    return;
  }
  if (OwnerWindow() == nullptr) return;
  // A window of its own without a toolbar.
  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  options.projectMode = 2;
  TEditorWindow* window = CreateEditorWindow(nullptr, options);
  if (window->window != nullptr) window->NewURLString(url, nullptr, &page);
  window->Show();
}

void TEditorPane::RefreshTemporaryFile() {
  if (document == nullptr || !PreviewPanesShowingText(document)) return;
  PreviewPanesShowText(document, CurrentText());
}

void TEditorPane::IdleTyping() {
  if (document == nullptr || !PreviewPanesShowingText(document)) return;
  // An HTML document's pages follow the typing; any other's follow its saves.
  if (FSValidFSRef(document->file) && !FSConformsToUTIdentifier(document->file, "public.html")) return;
  PreviewPanesShowText(document, CurrentText());
}

// ---------------------------------------------------------------------------
// The window's preview panes

TDocumentPane* EditorPaneMakePreviewPane(TEditorWindowAbstract* window, TDocument* document, const std::string& url,
                                         TDocumentPane* owner, const PreviewPage* page) {
  TDocumentPane* reuse = nullptr;
  if (auto* editor = dynamic_cast<TEditorPane*>(owner))
    if (editor->overlay != nullptr && TPaneIsLive(editor->overlay) && IsPreviewPane(editor->overlay))
      reuse = static_cast<TDocumentPane*>(editor->overlay);
  return MakePreviewPane(window, document, url, owner, reuse, page);
}

Boolean EditorPaneIsPreviewPane(TPane* pane) { return IsPreviewPane(pane); }
