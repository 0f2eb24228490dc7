// The contextual menu of a text view, with the engine's spelling guesses.
#include <algorithm>
#include <vector>

#include "CFString.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "fenwicket/FenwicketInternal.h"

using namespace fenwicket;

namespace {

constexpr MenuAttributes kContextualMenuAttributes = 0x20;
constexpr OSType kContextualMenuIconSpelling = 'SPEL';

// Appends one command item and sets the icon on the item just added, whose position comes back
// through index; an icon code of zero leaves the item without an icon.
void AppendItem(MenuRef menu, const char* title, MenuCommand command, OSType icon) {
  MenuItemIndex index = 0;
  AppendMenuItemTextWithCFString(menu, CFStringMakeConstantUTF8(title), 0, command, &index);
  if (icon) SetMenuItemIconRef(menu, index, kSystemIconsCreator, icon);
}

}  // namespace

namespace fenwicket {

// The caller owns the array that is returned. When the engine reports an error, any array it still
// produced is released and nil is returned, so callers never receive guesses from a failed call.
CFArrayRef CopySpellingGuesses(CFStringRef word, WEReference we) {
  CFArrayRef guesses = nullptr;
  if (WEGuessSpelling(word, 0, &guesses, we) == noErr) return guesses;
  if (guesses) CFRelease(guesses);
  return nullptr;
}

void ShowContextualMenu(WasteData* data, SInt32 offset) {
  WEReference we = data->CONTROLLER;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  SInt32 rangeStart = start, rangeEnd = end;
  // The start is excluded and the end included: with a selection of 4..9, a click at offset 4
  // counts as outside and one at offset 9 counts as inside.
  const bool inside = start < offset && offset <= end;
  if (start == end || !inside) {
    WEFindWord(offset, kTrailingEdge, &rangeStart, &rangeEnd, we);
    // Only a word longer than one character is selected. Otherwise the caret is placed at the
    // offset, which no longer matches rangeStart..rangeEnd, so the spelling test below skips the
    // guesses.
    if (rangeEnd - rangeStart > 1)
      WESetSelection(rangeStart, rangeEnd, we);
    else
      WESetSelection(offset, offset, we);
  }
  // The selection descriptor for contextual-menu plug-ins is not made:
  // there are none here.

  MenuRef menu = nullptr;
  // If the menu cannot be made, nothing is shown, but any selection change made above stays in
  // place.
  if (CreateNewMenu(0, kContextualMenuAttributes, &menu) != noErr || menu == nullptr) return;
  SetContextualMenuFont(menu);
  NotifyContextualMenu(data, menu);

  // Guesses only where the text may be changed and where choosing one
  // replaces the word itself (the selection is that word).
  SInt32 selStart = 0, selEnd = 0;
  // The selection is read again here because the steps above may have changed it. A click inside
  // an existing selection keeps it, so that whole selection is then checked.
  WEGetSelection(&selStart, &selEnd, we);
  if (selStart == rangeStart && selEnd == rangeEnd && rangeEnd > rangeStart && InputAllowed(data)) {
    // At most 255 characters are streamed: a range of 100..500 streams 100..355.
    const SInt32 cut = std::min(rangeEnd, rangeStart + 255);
    std::vector<UniChar> chars;
    Handle h = NewHandle(0);
    if (h && WEStreamRange(rangeStart, cut, kFlavorTypeUnicodeText, 0, h, we) == noErr) {
      const UniChar* p = reinterpret_cast<const UniChar*>(*h);
      // The byte size divided by the UniChar size gives the character count, so 10 bytes become 5
      // characters. If streaming fails, chars stays empty.
      chars.assign(p, p + GetHandleSize(h) / Size(sizeof(UniChar)));
    }
    if (h) DisposeHandle(h);
    CFStringRef word = CFStringCreateWithCharacters(nullptr, chars.data(), CFIndex(chars.size()));
    CFArrayRef guesses = word ? CopySpellingGuesses(word, we) : nullptr;
    // The Spelling item appears only when there is at least one guess.
    if (guesses && CFArrayGetCount(guesses) > 0) {
      MenuRef submenu = nullptr;
      if (CreateNewMenu(0, kContextualMenuAttributes, &submenu) == noErr && submenu) {
        SetContextualMenuFont(submenu);
        for (CFIndex i = 0; i < CFArrayGetCount(guesses); ++i)
          AppendMenuItemTextWithCFString(submenu, static_cast<CFStringRef>(CFArrayGetValueAtIndex(guesses, i)), 0,
                                         kHICommandInsertWord, nullptr);
        MenuItemIndex index = 0;
        // The Spelling item carries no command; choosing a guess in its submenu sends
        // kHICommandInsertWord instead.
        AppendMenuItemTextWithCFString(menu, CFStringMakeConstantUTF8("Spelling"), 0, 0, &index);
        SetMenuItemIconRef(menu, index, kSystemIconsCreator, kContextualMenuIconSpelling);
        SetMenuItemHierarchicalMenu(menu, index, submenu);
        ReleaseMenu(submenu);  // the item keeps its own reference
      }
    }
    if (guesses) CFRelease(guesses);
    if (word) CFRelease(word);
  }

  // Cut, Copy and Paste are appended every time, whether or not input is allowed.
  AppendItem(menu, "Cut", kHICommandCut, 'cut ');
  AppendItem(menu, "Copy", kHICommandCopy, 'copy');
  AppendItem(menu, "Paste", kHICommandPaste, 'past');

  // Just below the text line at the offset.
  LongPt pt{};
  SInt16 lineHeight = 0;
  WEGetPoint(offset, 1, &pt, &lineHeight, we);
  // Adding the line height moves the point below the line: a point at v 40 with a line height of
  // 14 becomes 54.
  pt.v += lineHeight;
  Point where{};
  WELongPointToPoint(&pt, &where);
  // The popup needs global coordinates, so the window-local point is converted first.
  PopUpContextualMenu(menu, HIViewWindowPointToGlobal(data->VIEW, where));
  ReleaseMenu(menu);
}

}  // namespace fenwicket
