// ApplicationFramework: what every framework unit needs and none owns: the
// application globals, the binding of a Carbon window to its program objects
// (the reference constant and the 'WIND' window properties), the title and
// proxy icon a window shows for its document, and the open-document command
// 'OPND' with its options record.
#pragma once

#include <string>

#include "CarbonEvents.h"
#include "Dialogs.h"
#include "Files.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "ShortString.h"
#include "TObjectUnit.h"

class TDocument;
class TPreferenceHandler;

// The application's creator code, under which it registers its icons.
constexpr OSType kQuorvelCreator = 'QVRL';
// The running application's signature; that creator code before there is
// one (tools, tests).
OSType ApplicationCreator();

// Globals set by the application object and its quit sequence.
extern TPreferenceHandler* AppPrefs;
extern OSType ApplicationSignature;
extern IBNibRef ApplicationNib;
extern Boolean ApplicationQuitting;

// Window properties hold object references: their size is a pointer's.
constexpr OSType kTWindowPropertyCreator = 'WIND';
constexpr OSType kTWindowDocumentListTag = 'docL';
constexpr OSType kTWindowPaneTag = 'pane';
constexpr ByteCount kObjectReferenceSize = sizeof(void*);

// Commands and parameters of the open-document command.
constexpr UInt32 kHICommandOpenDocument = 'OPND';
constexpr EventParamName kEventParamOpenFile = 'FREF';
constexpr EventParamName kEventParamOpenNewWindow = 'BOOL';
constexpr EventParamName kEventParamOpenOptions = 'OPOT';

// The open-command options: handed whole, in this process only, as 'OPOT'.
// The record keeps its fields' order; the two references are pointer-sized,
// so its size is sizeof, never a stored figure.
struct ApplicationOpenCommandOptions {
  FSRef file;              // also sent alone as 'FREF' when it is valid
  Str63 fileName;          // a file named by the sender (the error browsers)
  Str255 url;              // a URL to open instead of a file
  Boolean newWindow;       // open in a new window (also 'BOOL')
  Boolean keepInBackground;  // leave an open window or document where it is
  Str255 queryString;      // a text for the opened document's editor
  SInt16 defaultLine;      // a line to show when above 0
  SInt16 projectMode;      // a second number for the receiver
  SInt16 padding;
  EventRef event;          // an event for the receiver
  Ptr data;                // a block handed over; the application disposes it
  SInt32 dataSize;
};

// The window's framework object: nil for a nil window or a reference
// constant of 0 or below (no class test).
TObject* TWindowGetObject(WindowRef window);
// The pane attached to the window; nil when none.
TObject* TWindowGetPane(WindowRef window);
// Stores the reference itself (size bytes of it, at most a pointer's) under
// ('WIND', tag).
void TWindowSetProperty(OSType tag, const void* value, ByteCount size, WindowRef window);
// The stored reference; nil on any error (a missing or oversized property).
void TWindowGetProperty(OSType tag, void*& value, WindowRef window);
void TWindowRemoveProperty(OSType tag, WindowRef window);
// The window's title and proxy icon for the document (nil: none).
void TWindowSetDocument(TDocument* document, WindowRef window);

// A new command event (kEventCommandProcess) of the command, for more
// parameters to be added; nil when none can be made. The caller releases it.
EventRef CreateCommandEvent(UInt32 commandID);

ApplicationOpenCommandOptions GetDefaultOpenCommandOptions();
// Sends 'OPND' with the file and the new-window flag to the application,
// synchronously.
void SendOpenDocumentCommand(const FSRef& file, Boolean newWindow);
// Sends 'OPND' with the whole record ('FREF' too when the file is valid).
void SendOpenDocumentCommandWithOptions(const ApplicationOpenCommandOptions& options);

// A caution alert and its buttons; a button whose text is nil is not shown
// (an alert with none shows the standard "OK").
struct CautionAlertRequest {
  std::string error;
  std::string explanation;
  const char* okText = nullptr;
  Boolean cancel = false;  // the standard "Cancel" button
  const char* otherText = nullptr;
  DialogItemIndex defaultButton = kAlertStdAlertOKButton;  // Return's
  DialogItemIndex cancelButton = 0;                        // Escape's; 0: none
};
// Runs the alert; the button hit (the cancel button, else the default one,
// when no alert could be shown). Texts that are not UTF-8 read byte for
// byte as Latin-1.
DialogItemIndex RunCautionAlert(const CautionAlertRequest& request);
// A caution alert that asks before what cannot be taken back, with the ok
// text and "Cancel": Return and Escape keep things as they are, going on
// takes a click. True when the ok button was clicked.
Boolean ConfirmByClick(const std::string& error, const std::string& explanation, const char* okText);
// A new string of the UTF-8 text, or of its bytes as Latin-1 when it is not
// UTF-8.
CFStringRef CreateTextUTF8OrLatin1(const std::string& text);
// UTF-8 in a short string, cut at 255 bytes without splitting a character.
Str255 ShortUTF8(std::string bytes);

// The window a control is now in, from its owning-window-changed event; nil
// when it left every window.
WindowRef NewOwningWindow(EventRef event);

// A new window close event (kEventWindowClose) for the window, as its close
// box makes; nil when none can be made. The caller releases it.
EventRef CreateWindowCloseEvent(WindowRef window);
// Sends the window that event.
void SendCloseEvent(WindowRef window);

// What asked a window to close: the quit (the event says
// kEventParamCloseAllWindows true), its window close event, or anything else
// (a nil event too).
enum CloseRequest { kCloseRequestOther, kCloseRequestQuit, kCloseRequestCloseEvent };
CloseRequest CloseRequestOf(EventRef event);
// The one of the three actions that the event's close request asks for.
UInt32 CloseRequestAction(EventRef event, UInt32 quit, UInt32 closeEvent, UInt32 other);
