// Menus of the desktop host: the MenuRef model shown as a GtkMenuBar at the
// top of each document window (rebuilt when the model changes and brought up
// to date by the enable pass each time a menu opens), and pop-up and
// contextual menus as GtkMenu pop-ups run in a nested loop.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "GtkHost.h"
#include "MenuInternal.h"
#include "WASTE.h"

namespace {

// What a GTK item stands for; owned by the item.
struct Binding {
  MenuRef menu;
  MenuItemIndex item;
  struct Choice* choice;  // nil in the menu bar: the item sends its command
};

struct Choice {
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  bool chosen = false;
};

void FreeBinding(gpointer data) {
  auto* b = static_cast<Binding*>(data);
  ReleaseMenu(b->menu);
  delete b;
}

void SendCommand(MenuRef menu, MenuItemIndex item) {
  MenuCommand id = 0;
  GetMenuItemCommandID(menu, item, &id);
  if (id == 0) return;
  HICommandExtended command{};
  command.attributes = kHICommandFromMenu;
  command.commandID = id;
  command.source.menu.menuRef = menu;
  command.source.menu.menuItemIndex = item;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e) != noErr) return;
  UInt32 context = kMenuContextMenuBar | kMenuContextMenuBarTracking;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  SetEventParameter(e, kEventParamMenuContext, typeUInt32, sizeof context, &context);
  SendEventToEventTarget(e, GetUserFocusEventTarget());
  ReleaseEvent(e);
}

void OnActivate(GtkMenuItem* widget, gpointer) {
  auto* b = static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), "quorvel-item"));
  if (b == nullptr || !IsValidMenu(b->menu)) return;
  if (b->choice) {
    b->choice->menu = b->menu;
    b->choice->item = b->item;
    b->choice->chosen = true;
    return;
  }
  // The item's own state may have changed since the menu opened.
  RetainMenu(b->menu);
  MenuRef menu = b->menu;
  MenuItemIndex item = b->item;
  if (IsMenuItemEnabled(menu, 0) && IsMenuItemEnabled(menu, item)) SendCommand(menu, item);
  ReleaseMenu(menu);
}

GdkModifierType AccelModifiers(UInt8 modifiers) {
  guint m = 0;
  if (!(modifiers & kMenuNoCommandModifier)) m |= GDK_CONTROL_MASK;
  if (modifiers & kMenuShiftModifier) m |= GDK_SHIFT_MASK;
  if (modifiers & kMenuOptionModifier) m |= GDK_MOD1_MASK;
  if (modifiers & kMenuControlModifier) m |= GDK_SUPER_MASK;
  return GdkModifierType(m);
}

void Clear(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);
}

std::string ItemText(MenuRef menu, MenuItemIndex i) {
  CFStringRef text = nullptr;
  CopyMenuItemTextAsCFString(menu, i, &text);
  std::string s = GtkHostUTF8(text);
  if (text) CFRelease(text);
  return s;
}

std::string TitleOf(MenuRef menu) {
  CFStringRef text = nullptr;
  CopyMenuTitleAsCFString(menu, &text);
  std::string s = GtkHostUTF8(text);
  if (text) CFRelease(text);
  return s;
}

// The menu's own font as label attributes; nil for the theme's font (family
// 0 at size 0). An unknown family keeps the theme's face.
PangoAttrList* MenuFontAttributes(MenuRef menu) {
  SInt16 family = 0;
  UInt16 size = 0;
  if (GetMenuFont(menu, &family, &size) != noErr || (family == 0 && size == 0)) return nullptr;
  PangoAttrList* attrs = pango_attr_list_new();
  unsigned char name[256] = {0};
  if (family != 0 && FMGetFontFamilyName(family, name)) {
    CFStringRef string = CFStringCreateWithPascalString(nullptr, name, kCFStringEncodingMacRoman);
    const std::string utf8 = GtkHostUTF8(string);
    if (string) CFRelease(string);
    if (!utf8.empty()) pango_attr_list_insert(attrs, pango_attr_family_new(utf8.c_str()));
  }
  if (size > 0) pango_attr_list_insert(attrs, pango_attr_size_new(int(size) * PANGO_SCALE));
  return attrs;
}

void Fill(GtkWidget* gtkMenu, MenuRef menu, Choice* choice, int depth);

GtkWidget* MakeItem(MenuRef menu, MenuItemIndex i, Choice* choice, int depth, PangoAttrList* font) {
  MenuItemAttributes attrs = 0;
  GetMenuItemAttributes(menu, i, &attrs);
  if (attrs & kMenuItemAttrHidden) return nullptr;
  std::string text = ItemText(menu, i);
  if ((attrs & kMenuItemAttrSeparator) || text == "-") return gtk_separator_menu_item_new();
  CharParameter mark = noMark;
  GetItemMark(menu, i, &mark);
  GtkWidget* item;
  if (mark != noMark) {
    item = gtk_check_menu_item_new_with_label(text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), mark == diamondMark);
  } else {
    item = gtk_menu_item_new_with_label(text.c_str());
  }
  if (font) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_LABEL(label)) gtk_label_set_attributes(GTK_LABEL(label), font);
  }
  if (attrs & kMenuItemAttrSectionHeader) {
    gtk_widget_set_sensitive(item, FALSE);
    return item;
  }
  UInt16 key = 0;
  if (!(attrs & kMenuItemAttrUseVirtualKey) && GetMenuItemCommandKey(menu, i, false, &key) == noErr && key > 0x20 &&
      key < 0x7F) {
    UInt8 modifiers = 0;
    GetMenuItemModifiers(menu, i, &modifiers);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(label))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), gdk_unicode_to_keyval(std::tolower(key)),
                                AccelModifiers(modifiers));
  }
  const bool enabled = IsMenuItemEnabled(menu, 0) && IsMenuItemEnabled(menu, i);
  gtk_widget_set_sensitive(item, enabled);
  MenuRef sub = nullptr;
  if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub != nullptr && depth < 32) {
    GtkWidget* subMenu = gtk_menu_new();
    Fill(subMenu, sub, choice, depth + 1);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), subMenu);
    return item;
  }
  RetainMenu(menu);
  g_object_set_data_full(G_OBJECT(item), "quorvel-item", new Binding{menu, i, choice}, FreeBinding);
  g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
  return item;
}

void Fill(GtkWidget* gtkMenu, MenuRef menu, Choice* choice, int depth) {
  Clear(gtkMenu);
  if (!IsValidMenu(menu)) return;
  PangoAttrList* font = MenuFontAttributes(menu);
  // Counted wider than an item index: a full menu holds the greatest one.
  for (UInt32 i = 1; i <= CountMenuItems(menu); ++i) {
    if (GtkWidget* item = MakeItem(menu, i, choice, depth, font)) {
      GtkHostApplyMenuItemHelp(item, menu, i);
      gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), item);
      gtk_widget_show_all(item);
    }
  }
  if (font) pango_attr_list_unref(font);
}

// A menu of the bar opens: the enable pass, then its items as they now are.
void OnBarMenuShow(GtkWidget* gtkMenu, gpointer) {
  auto* menu = static_cast<MenuRef>(g_object_get_data(G_OBJECT(gtkMenu), "quorvel-menu"));
  if (menu == nullptr || !IsValidMenu(menu)) return;
  RetainMenu(menu);
  UpdateMenuItemsStatus(menu, kMenuContextMenuBar | kMenuContextPullDown | kMenuContextMenuBarTracking);
  Fill(gtkMenu, menu, nullptr, 0);
  ReleaseMenu(menu);
}

// True when Alt with the letter (and no other modifier) is the shortcut of
// an item of the menu or of its submenus: the key stays the item's.
bool IsAltShortcut(MenuRef menu, gunichar letter, int depth) {
  if (!IsValidMenu(menu) || depth > 32) return false;
  for (UInt32 i = 1; i <= CountMenuItems(menu); ++i) {
    UInt16 key = 0;
    UInt8 modifiers = 0;
    if (GetMenuItemCommandKey(menu, MenuItemIndex(i), false, &key) == noErr && key > 0x20 && key < 0x7F &&
        GetMenuItemModifiers(menu, MenuItemIndex(i), &modifiers) == noErr &&
        (modifiers & (kMenuNoCommandModifier | kMenuOptionModifier | kMenuShiftModifier | kMenuControlModifier)) ==
            (kMenuNoCommandModifier | kMenuOptionModifier) &&
        g_unichar_tolower(key) == letter)
      return true;
    MenuRef sub = nullptr;
    if (GetMenuItemHierarchicalMenu(menu, MenuItemIndex(i), &sub) == noErr && sub != nullptr &&
        IsAltShortcut(sub, letter, depth + 1))
      return true;
  }
  return false;
}

// The title as a label whose underlined letter (its mnemonic) is the first
// of its letters that no title before it took and that is no item's Alt
// shortcut; *outLetter is that letter in lower case, 0 when none is left.
std::string MnemonicLabel(const std::string& title, MenuRef root, std::vector<gunichar>* used, gunichar* outLetter) {
  *outLetter = 0;
  std::string label;
  for (const char* p = title.c_str(); *p != 0; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const gunichar lower = g_unichar_tolower(c);
    if (*outLetter == 0 && g_unichar_isalnum(c) && std::find(used->begin(), used->end(), lower) == used->end() &&
        !IsAltShortcut(root, lower, 0)) {
      *outLetter = lower;
      used->push_back(lower);
      label += '_';
    }
    if (c == '_') label += '_';  // a written underscore, not a mnemonic
    label.append(p, size_t(g_utf8_next_char(p) - p));
  }
  return label;
}

void FillBar(GtkWidget* bar) {
  Clear(bar);
  MenuRef root = AcquireRootMenu();
  std::vector<gunichar> used;
  bool any = false;
  for (UInt32 i = 1; root && IsValidMenu(root) && i <= CountMenuItems(root); ++i) {
    MenuRef sub = nullptr;
    if (GetMenuItemHierarchicalMenu(root, i, &sub) != noErr || sub == nullptr) continue;
    MenuAttributes attributes = 0;
    GetMenuAttributes(sub, &attributes);
    if (attributes & kMenuAttrHidden) continue;
    std::string title = TitleOf(sub);
    if (title.empty()) title = ItemText(root, i);
    gunichar letter = 0;
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(MnemonicLabel(title, root, &used, &letter).c_str());
    g_object_set_data(G_OBJECT(top), "quorvel-mnemonic", GUINT_TO_POINTER(letter));
    GtkWidget* gtkMenu = gtk_menu_new();
    RetainMenu(sub);
    g_object_set_data_full(G_OBJECT(gtkMenu), "quorvel-menu", sub,
                           [](gpointer m) { ReleaseMenu(static_cast<MenuRef>(m)); });
    Fill(gtkMenu, sub, nullptr, 0);
    g_signal_connect(gtkMenu, "show", G_CALLBACK(OnBarMenuShow), nullptr);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), gtkMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    gtk_widget_show_all(top);
    any = true;
  }
  if (root) ReleaseMenu(root);
  gtk_widget_set_no_show_all(bar, !any);
  gtk_widget_set_visible(bar, any);
}

void OnMenuBarChanged() { GtkHostRefreshMenuBars(); }

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void OnDeactivate(GtkMenuShell*, gpointer loop) {
  // The chosen item's activate comes right after: quit once it has run.
  g_idle_add(QuitLoop, loop);
}

// --- Long menus ----------------------------------------------------------------
// A menu of thousands of items (the functions of a large file) is shown as a
// scrolling list in a pop-up window: a row costs nothing until it is in view,
// so it opens at once at any length and is never taller than the screen.
// Arrows, Page Up/Down and typing the start of a title move in it; Return or
// a click chooses; Escape or a click outside dismisses it.

constexpr UInt32 kListMenuItems = 300;

enum { kColumnTitle, kColumnItem, kColumnEnabled, kColumnCount };

bool ShowsAsList(MenuRef menu) {
  const UInt32 count = IsValidMenu(menu) ? CountMenuItems(menu) : 0;
  if (count < kListMenuItems) return false;
  for (UInt32 i = 1; i <= count; ++i) {
    MenuRef sub = nullptr;
    if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub != nullptr) return false;
  }
  return true;
}

struct ListPopup {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GMainLoop* loop = nullptr;
  MenuRef menu = nullptr;
  Choice* choice = nullptr;
};

void ListDone(ListPopup* p) {
  if (g_main_loop_is_running(p->loop)) g_main_loop_quit(p->loop);
}

void ListChoose(ListPopup* p, GtkTreePath* path) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(p->view));
  GtkTreeIter iter;
  if (path == nullptr || !gtk_tree_model_get_iter(model, &iter, path)) return;
  guint item = 0;
  gboolean enabled = FALSE;
  gtk_tree_model_get(model, &iter, kColumnItem, &item, kColumnEnabled, &enabled, -1);
  if (!enabled) return;
  p->choice->menu = p->menu;
  p->choice->item = MenuItemIndex(item);
  p->choice->chosen = true;
  ListDone(p);
}

void OnListRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
  ListChoose(static_cast<ListPopup*>(data), path);
}

gboolean OnListKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* p = static_cast<ListPopup*>(data);
  if (event->keyval == GDK_KEY_Escape) {
    // Escape first ends a type-ahead search, then the list.
    if (GtkEntry* search = gtk_tree_view_get_search_entry(GTK_TREE_VIEW(p->view));
        search && gtk_widget_get_visible(GTK_WIDGET(search)))
      return FALSE;
    ListDone(p);
    return TRUE;
  }
  return FALSE;
}

gboolean OnListButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* p = static_cast<ListPopup*>(data);
  // With the pointer grabbed, a press outside the pop-up still comes here.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  const double rx = event->x_root - x, ry = event->y_root - y;
  if (rx < 0 || ry < 0 || rx >= w || ry >= h) {
    ListDone(p);
    return TRUE;
  }
  return FALSE;
}

gboolean OnListGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
  ListDone(static_cast<ListPopup*>(data));
  return FALSE;
}

gboolean OnListDelete(GtkWidget*, GdkEvent*, gpointer data) {
  ListDone(static_cast<ListPopup*>(data));
  return TRUE;
}

gboolean OnlyEnabledRows(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean, gpointer) {
  GtkTreeIter iter;
  gboolean enabled = FALSE;
  if (gtk_tree_model_get_iter(model, &iter, path)) gtk_tree_model_get(model, &iter, kColumnEnabled, &enabled, -1);
  return enabled;
}

// The width the longest titles need: only the few longest by length are measured.
int ListWidth(GtkWidget* view, const std::vector<std::string>& titles, PangoAttrList* font) {
  std::vector<size_t> longest;
  for (size_t i = 0; i < titles.size(); ++i) {
    longest.push_back(i);
    if (longest.size() > 64) {
      auto shortest = std::min_element(longest.begin(), longest.end(),
                                       [&](size_t a, size_t b) { return titles[a].size() < titles[b].size(); });
      longest.erase(shortest);
    }
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(view, nullptr);
  if (font) pango_layout_set_attributes(layout, font);
  int widest = 0;
  for (size_t i : longest) {
    pango_layout_set_text(layout, titles[i].c_str(), int(titles[i].size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    widest = std::max(widest, w);
  }
  g_object_unref(layout);
  return widest + 32;
}

bool PresentAsList(const MenuShowRequest& request, Choice* choice) {
  MenuRef menu = request.menu;
  GtkListStore* store = gtk_list_store_new(kColumnCount, G_TYPE_STRING, G_TYPE_UINT, G_TYPE_BOOLEAN);
  std::vector<std::string> titles;
  const bool menuEnabled = IsMenuItemEnabled(menu, 0);
  const UInt32 count = CountMenuItems(menu);
  titles.reserve(count);
  GtkTreePath* first = nullptr;
  for (UInt32 i = 1; i <= count; ++i) {
    MenuItemAttributes attrs = 0;
    GetMenuItemAttributes(menu, MenuItemIndex(i), &attrs);
    if (attrs & kMenuItemAttrHidden) continue;
    std::string text = ItemText(menu, MenuItemIndex(i));
    if ((attrs & kMenuItemAttrSeparator) || text == "-") continue;
    const bool enabled = menuEnabled && !(attrs & kMenuItemAttrSectionHeader) && IsMenuItemEnabled(menu, MenuItemIndex(i));
    GtkTreeIter iter;
    gtk_list_store_insert_with_values(store, &iter, -1, kColumnTitle, text.c_str(), kColumnItem, guint(i),
                                      kColumnEnabled, gboolean(enabled), -1);
    if (enabled && first == nullptr) first = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &iter);
    titles.push_back(std::move(text));
  }
  ListPopup p;
  p.menu = menu;
  p.choice = choice;
  p.loop = g_main_loop_new(nullptr, FALSE);
  p.view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  GtkTreeView* view = GTK_TREE_VIEW(p.view);
  gtk_tree_view_set_headers_visible(view, FALSE);
  gtk_tree_view_set_enable_search(view, TRUE);
  gtk_tree_view_set_search_column(view, kColumnTitle);
  gtk_tree_view_set_activate_on_single_click(view, TRUE);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  PangoAttrList* font = MenuFontAttributes(menu);
  if (font) g_object_set(cell, "attributes", font, nullptr);
  GtkTreeViewColumn* column =
      gtk_tree_view_column_new_with_attributes("", cell, "text", kColumnTitle, "sensitive", kColumnEnabled, nullptr);
  // Every row as high as the first: the view never measures rows out of sight.
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(view, column);
  gtk_tree_view_set_fixed_height_mode(view, TRUE);
  gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(view), OnlyEnabledRows, nullptr, nullptr);
  const int width = ListWidth(p.view, titles, font);
  if (font) pango_attr_list_unref(font);

  WindowRef window = nullptr;
  GtkWidget* area = GtkHostActiveWidget(&window);
  GdkDisplay* display = area ? gtk_widget_get_display(area) : gdk_display_get_default();
  int x = request.where.h, y = request.where.v;
  GdkMonitor* monitor = nullptr;
  if (area && gtk_widget_get_realized(area)) {
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(area), &ox, &oy);
    x = ox + request.where.h - content.left;
    y = oy + request.where.v - content.top;
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(area));
  }
  if (monitor == nullptr) monitor = gdk_display_get_monitor_at_point(display, x, y);
  GdkRectangle work{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &work);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_OUT);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), std::max(100, work.height - 16));
  const int shown = std::min(width, std::max(160, work.width * 2 / 3));
  gtk_widget_set_size_request(scroller, shown, -1);
  gtk_container_add(GTK_CONTAINER(scroller), p.view);

  p.window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(p.window), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
  if (area) {
    GtkWidget* top = gtk_widget_get_toplevel(area);
    if (GTK_IS_WINDOW(top)) gtk_window_set_transient_for(GTK_WINDOW(p.window), GTK_WINDOW(top));
  }
  gtk_container_add(GTK_CONTAINER(p.window), scroller);
  g_signal_connect(p.view, "row-activated", G_CALLBACK(OnListRowActivated), &p);
  g_signal_connect(p.window, "key-press-event", G_CALLBACK(OnListKey), &p);
  g_signal_connect(p.window, "button-press-event", G_CALLBACK(OnListButton), &p);
  g_signal_connect(p.window, "grab-broken-event", G_CALLBACK(OnListGrabBroken), &p);
  g_signal_connect(p.window, "delete-event", G_CALLBACK(OnListDelete), &p);
  gtk_widget_add_events(p.window, GDK_BUTTON_PRESS_MASK);
  gtk_widget_show_all(scroller);

  // Below the spot when it fits there or there is more room below, else above
  // it; scrolling within the room of that side.
  int natural = 0, minimum = 0;
  gtk_widget_get_preferred_height(p.window, &minimum, &natural);
  const int below = work.y + work.height - y, above = y - work.y;
  const bool under = natural <= below || below >= above;
  if (natural > (under ? below : above)) {
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), std::max(100, (under ? below : above) - 8));
    gtk_widget_get_preferred_height(p.window, &minimum, &natural);
  }
  const int height = std::min(natural, work.height);
  if (!under) y -= height;
  x = std::clamp(x, work.x, std::max(work.x, work.x + work.width - shown));
  y = std::clamp(y, work.y, std::max(work.y, work.y + work.height - height));
  gtk_window_move(GTK_WINDOW(p.window), x, y);
  gtk_widget_realize(p.window);
  gtk_widget_grab_focus(p.view);
  if (first) {
    gtk_tree_view_set_cursor(view, first, nullptr, FALSE);
    gtk_tree_path_free(first);
  }
  // Shown as the grab begins, so that the grab finds it on the screen.
  GdkSeat* seat = gdk_display_get_default_seat(display);
  auto show = [](GdkSeat*, GdkWindow*, gpointer widget) { gtk_widget_show(static_cast<GtkWidget*>(widget)); };
  const GdkGrabStatus grab = seat ? gdk_seat_grab(seat, gtk_widget_get_window(p.window), GDK_SEAT_CAPABILITY_ALL,
                                                  TRUE, nullptr, nullptr, show, p.window)
                                  : GDK_GRAB_FAILED;
  // Without the pointer and keys, a click elsewhere could not dismiss it: not shown.
  if (grab == GDK_GRAB_SUCCESS) {
    // The pop-up takes the pointer: the click that opened it ends here, its
    // button's release going to the list.
    GtkHostEndPointerTrack();
    gtk_grab_add(p.window);
    g_main_loop_run(p.loop);
    gtk_grab_remove(p.window);
    gdk_seat_ungrab(seat);
  }
  g_signal_handlers_disconnect_by_data(p.view, &p);
  g_signal_handlers_disconnect_by_data(p.window, &p);
  gtk_widget_destroy(p.window);
  g_main_loop_unref(p.loop);
  return choice->chosen;
}

bool Present(const MenuShowRequest& request, MenuRef* outMenu, MenuItemIndex* outItem) {
  Choice choice;
  if (ShowsAsList(request.menu)) {
    if (!PresentAsList(request, &choice)) return false;
    *outMenu = choice.menu;
    *outItem = choice.item;
    return true;
  }
  GtkWidget* gtkMenu = gtk_menu_new();
  g_object_ref_sink(gtkMenu);
  Fill(gtkMenu, request.menu, &choice, 0);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(gtkMenu, "deactivate", G_CALLBACK(OnDeactivate), loop);
  WindowRef window = nullptr;
  GtkWidget* area = GtkHostActiveWidget(&window);
  if (area && gtk_widget_get_realized(area)) {
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    GdkRectangle at{request.where.h - content.left, request.where.v - content.top, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(gtkMenu), gtk_widget_get_window(area), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(gtkMenu), nullptr);
  }
  // A menu that could not take the pointer never shows: dismissed.
  if (gtk_widget_get_visible(gtkMenu)) g_main_loop_run(loop);
  g_signal_handlers_disconnect_by_data(gtkMenu, loop);
  gtk_widget_destroy(gtkMenu);
  g_object_unref(gtkMenu);
  g_main_loop_unref(loop);
  if (!choice.chosen) return false;
  *outMenu = choice.menu;
  *outItem = choice.item;
  return true;
}

}  // namespace

void GtkHostMenusStart() {
  MenuSetPresenter(Present);
  MenuSetMenuBarObserver(OnMenuBarChanged);
}

GtkWidget* GtkHostBuildMenuBar() {
  GtkWidget* bar = gtk_menu_bar_new();
  FillBar(bar);
  return bar;
}

void GtkHostFillMenuBar(GtkWidget* bar) { FillBar(bar); }

bool GtkHostIsMenuBarKey(const GdkEventKey* ev) {
  const guint mods = ev->state & gtk_accelerator_get_default_mod_mask();
  if (ev->keyval == GDK_KEY_F10) return mods == 0;
  return mods == GDK_MOD1_MASK && g_unichar_isalnum(gdk_keyval_to_unicode(ev->keyval));
}

int GtkHostMenuBarKeyIndex(GtkWidget* bar, const GdkEventKey* ev) {
  if (bar == nullptr || !GtkHostIsMenuBarKey(ev)) return -1;
  const gunichar letter = g_unichar_tolower(gdk_keyval_to_unicode(ev->keyval));
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  int index = 0, found = -1;
  for (GList* l = items; l != nullptr && found < 0; l = l->next, ++index) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    if (ev->keyval == GDK_KEY_F10 ||
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(l->data), "quorvel-mnemonic")) == letter)
      found = index;
  }
  g_list_free(items);
  return found;
}

bool GtkHostOpenBarMenu(GtkWidget* bar, int index) {
  GList* items = bar ? gtk_container_get_children(GTK_CONTAINER(bar)) : nullptr;
  auto* item = static_cast<GtkWidget*>(g_list_nth_data(items, guint(std::max(index, 0))));
  g_list_free(items);
  if (item == nullptr || index < 0 || !gtk_widget_is_drawable(item)) return false;
  // As the title's mnemonic does: the menu drops down in keyboard mode, its
  // first item selected; arrows, Return and Escape are GTK's from here.
  return gtk_widget_mnemonic_activate(item, FALSE);
}
