/*
 * Fills and runs the info window for one FTP listing entry, and seeds the per-file settings of a
 * file opened from a server. OpenFTPInfo attaches the entry and the browser before Create loads
 * the window. Create puts a text filter on the name field that refuses any typed text containing
 * "/", fills the icon well and fields 129 to 136 from the entry, cascades onto a visible info
 * window in front, and shows the window. On OK, ProcessCommand reads the name field, cuts it to 63
 * bytes on a character boundary, and asks the browser to rename only when the name changed.
 * SetDefaultFTPInfo writes its defaults only into an empty preference dictionary.
 */
#include "TFTPInfoUnit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "HIView.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TFTPBrowserUnit.h"
#include "UTType.h"

const char kNoSlashInNamesMessage[] = "A name on the server cannot hold \"/\".";

namespace {

// The caller owns the returned string. The Latin-1 attempt runs only when the bytes are not valid
// UTF-8.
CFStringRef CreateUTF8String(std::string_view text) {
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                               CFIndex(text.size()), kCFStringEncodingUTF8, false);
  // Bytes that are no UTF-8 (a server's own encoding) still show.
  if (string == nullptr)
    string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                     kCFStringEncodingISOLatin1, false);
  return string;
}

std::string UTF8(CFStringRef string) {
  if (string == nullptr) return {};
  // The buffer holds the largest UTF-8 form of the string plus one byte for the terminating NUL.
  // Because it starts zero-filled, a failed conversion leaves an empty result.
  std::string out(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8)) + 1, '\0');
  CFStringGetCString(string, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8);
  // Trims the buffer to the bytes actually written, up to the first NUL.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A name cut to 63 bytes without splitting a character.
Str63 NameOf(const std::string& text) {
  // Moves the cut back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). For a
  // 64-byte text whose last two bytes form one character, text[63] is a continuation byte, so n
  // drops from 63 to 62. A text that already fits (n equals its size) is never shortened.
  size_t n = std::min<size_t>(text.size(), 63);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return Str63(std::string_view(text.data(), n));
}

HIViewRef Field(WindowRef window, SInt32 id) {
  HIViewRef view = nullptr;
  // Views are found by the signature 'PREF' and the given id. A missing window or a failed lookup
  // gives nil, and callers skip that field.
  if (window == nullptr || HIViewFindByID(HIViewGetRoot(window), HIViewID{'PREF', id}, &view) != noErr) return nullptr;
  return view;
}

void SetFieldText(WindowRef window, SInt32 id, std::string_view text) {
  HIViewRef view = Field(window, id);
  // The string is released even when the view is missing, so a missing field only loses its text.
  CFStringRef string = CreateUTF8String(text);
  if (view != nullptr && string != nullptr) HIViewSetText(view, string);
  if (string != nullptr) CFRelease(string);
}

// The path of the entry on the server: the URL's path, from its first "/"
// after the host.
std::string ListingPath(const FTPDirectoryListing& entry) {
  std::string url = entry.URL().str();
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? std::string("/") : url.substr(slash);
}

// What the system calls files with the name's extension; empty when the name
// has none or the extension is unknown.
std::string KindString(const std::string& name) {
  size_t dot = name.rfind('.');
  // Only the text after the last dot counts, so "notes" and "notes." have no kind.
  if (dot == std::string::npos || dot + 1 >= name.size()) return {};
  CFStringRef extension = CreateUTF8String(std::string_view(name).substr(dot + 1));
  if (extension == nullptr) return {};
  // Each Core Foundation object made here is released as soon as the next step has used it.
  CFStringRef type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, extension, nullptr);
  CFRelease(extension);
  if (type == nullptr) return {};
  CFStringRef kind = UTTypeCopyDescription(type);
  CFRelease(type);
  std::string text = UTF8(kind);
  if (kind != nullptr) CFRelease(kind);
  return text;
}

}  // namespace

std::string FTPModeText(SInt32 mode) {
  char octal[16];
  // Only the low 12 bits go into the octal number, and the letters come from the low 9 bits. So
  // 0755 gives "755 (rwxr-xr-x)", and 04755 gives "4755 (rwxr-xr-x)", with the extra bit visible
  // only in the number.
  std::snprintf(octal, sizeof octal, "%o", unsigned(mode & 07777));
  std::string rights;
  for (int shift = 6; shift >= 0; shift -= 3) {
    rights += (mode >> shift) & 4 ? 'r' : '-';
    rights += (mode >> shift) & 2 ? 'w' : '-';
    rights += (mode >> shift) & 1 ? 'x' : '-';
  }
  return std::string(octal) + " (" + rights + ")";
}

// Checks only the text about to be inserted, not the field's whole contents.
void TTextFilterHandler::HandleEvent(EventRef event, UInt32, UInt32, SInt32& result) {
  CFStringRef text = nullptr;
  if (GetEventParameter(event, kEventParamTextInputSendText, typeCFStringRef, nullptr, sizeof text, nullptr, &text) !=
          noErr ||
      text == nullptr)
    return;
  // Blanks are as good as any character in a name; "/" would make it a path.
  if (CFStringFind(text, CFSTR("/"), 0).location == kCFNotFound) return;
  ShowError(kNoSlashInNamesMessage);
  // Setting the result to userCanceledErr is what refuses the insertion; returning without setting
  // it lets the text through.
  result = userCanceledErr;
}

void TFTPInfo::Create(const Str63& name, IBNibRef nib) {
  TWindow::Create(name, nib);
  if (window == nullptr) return;
  SetWindowKind(window, kFTPInfoWindowKind);
  // Field 129 is the name field: it is filled from the entry here and read back on OK. The filter
  // is installed only when the field exists, so textFilter may stay nil, which Release allows for.
  if (HIViewRef field = Field(window, 129)) {
    textFilter = new TTextFilterHandler();
    textFilter->Install(GetControlEventTarget(field));
    textFilter->AppendEvent(kEventClassTextField, kEventTextShouldChangeInRange);
  }
  if (entry != nullptr) {
    if (IconRef icon = GetFTPListingIcon(entry)) {
      ControlButtonContentInfo content{};
      content.contentType = kControlContentIconRef;
      content.u.iconRef = icon;
      if (HIViewRef well = Field(window, 128)) SetImageWellContentInfo(well, &content);
      ReleaseIconRef(icon);
    }
    const std::string entryName = entry->name().str();
    SetFieldText(window, 129, entryName);
    // Folders (type 4) show no kind, and files get the system's description of their extension.
    SetFieldText(window, 130, entry->type == 4 ? std::string() : KindString(entryName));
    SetFieldText(window, 131, ListingPath(*entry));
    SetFieldText(window, 132, GetMemoryString(SInt32(UInt32(UInt64(entry->size) & 0xFFFFFFFFu))).str());
    SetFieldText(window, 133, entry->date().str());
    SetFieldText(window, 134, entry->owner().str());
    SetFieldText(window, 135, entry->group().str());
    SetFieldText(window, 136, FTPModeText(entry->mode));
  }
  // Only the front-most visible window other than this one is examined. The new window cascades on
  // it only when it is itself an FTP info window.
  for (WindowRef other = FrontNonFloatingWindow(); other != nullptr; other = GetNextWindow(other)) {
    if (other == window || !IsWindowVisible(other)) continue;
    if (GetWindowKind(other) == kFTPInfoWindowKind) Err = RepositionWindow(window, other, kWindowCascadeOnParentWindow);
    break;  // only the window in front counts
  }
  Show();
}

void TFTPInfo::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  if (command.commandID != kHICommandOK) {
    TWindow::ProcessCommand(command, event, result);
    return;
  }
  result = noErr;
  // The browser may have gone away while the window was open; in that case no rename is attempted.
  if (entry != nullptr && TBrowser::IsLive(browser)) {
    CFStringRef text = Field(window, 129) != nullptr ? HIViewCopyText(Field(window, 129)) : nullptr;
    const Str63 newName = NameOf(UTF8(text));
    if (text != nullptr) CFRelease(text);
    // An empty name and an unchanged name both skip the rename. The window closes in every case.
    if (!newName.empty() && !(newName == entry->name())) browser->Rename(entry, newName);
  }
  Remove();
}

void TFTPInfo::Release() {
  if (textFilter != nullptr) textFilter->Release();
  textFilter = nullptr;
  TWindow::Release();
}

TFTPInfo* OpenFTPInfo(TFTPBrowserAbstract* browser, FTPDirectoryListingPtr entry) {
  auto* info = new TFTPInfo();
  info->entry = entry;
  info->browser = browser;
  info->Create("FTP Info", ApplicationNib);
  // A window that the interface file could not supply is released here, so the caller gets nil and
  // owns nothing.
  if (info->window == nullptr) {
    info->Release();
    return nullptr;
  }
  return info;
}

void SetDefaultFTPInfo(const Str63& name, const Str255& folder, TPreferenceHandler* preferences) {
  if (preferences == nullptr || name.empty()) return;
  auto* info = new TPreferenceHandlerDictionary();
  info->Create(Str255("FileInfo::") + name, preferences);
  // Writes the defaults only into an empty dictionary, so settings already stored for this name
  // are never overwritten.
  if (info->fValues != nullptr && CFDictionaryGetCount(info->fValues) == 0) {
    info->SetStringValue("FileInfoPreviewMode", "Server");
    info->SetStringValue("FileInfoRunMode", "Default");
    // The server is taken from the project's "ProjectServer" preference, and both the directory
    // and the notes get the folder path.
    info->SetStringValue("FileInfoServer", preferences->GetStringValue("ProjectServer"));
    info->SetStringValue("FileInfoDirectory", folder);
    info->SetStringValue("FileInfoNotes", folder);
    info->SetBooleanValue("FileInfoPreviewExternal", false);
    info->SetStringValue("FileInfoLabel", "None");
    info->Synchronize();
  }
  info->Release();
}
