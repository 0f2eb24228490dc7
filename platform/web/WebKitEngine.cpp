// The web engine on WebKitGTK 4.1: one WebKitWebView per web view, its
// signals told to the client.
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Host.h"
#include "WebEngine.h"

namespace web {
namespace {

const char kResourceKey[] = "quorvel-resource";

// The web context of a site's pages (see ContextFor).
WebKitWebContext* ContextFor(const std::string& siteFolder);

class WebKitEngine;
std::unordered_map<WebKitWebView*, WebKitEngine*>& Views() {
  static auto* views = new std::unordered_map<WebKitWebView*, WebKitEngine*>();
  return *views;
}

// The file name a download would have had: the URI's last segment, unescaped.
std::string DownloadName(const char* uri) {
  std::string name;
  if (uri == nullptr) return name;
  std::string path = uri;
  path = path.substr(0, path.find_first_of("?#"));
  gchar* base = g_path_get_basename(path.c_str());
  gchar* readable = base != nullptr ? g_uri_unescape_string(base, nullptr) : nullptr;
  name = readable != nullptr ? readable : (base != nullptr ? base : "");
  g_free(readable);
  g_free(base);
  return name;
}

bool IsWebScheme(const char* uri) {
  return uri != nullptr && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
}

LoadFailure FailureOf(const char* uri, const GError* error) {
  LoadFailure failure;
  if (error == nullptr) return failure;
  failure.detail = error->message != nullptr ? error->message : "";
  if ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
      (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      (error->domain == WEBKIT_PLUGIN_ERROR && error->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    failure.cancelled = true;
  } else if (error->domain == G_RESOLVER_ERROR) {
    failure.hostNotFound = true;
  } else if (error->domain == G_TLS_ERROR) {
    failure.certificate = true;
  } else if (IsWebScheme(uri) && error->domain != WEBKIT_POLICY_ERROR) {
    failure.network = true;
  }
  return failure;
}

// What the engine keeps of one resource: the client's identifier and whether
// it failed (WebKitGTK tells "finished" after "failed" too).
struct ResourceState {
  class WebKitEngine* engine;
  const void* id;
  bool failed;
  bool told;
};

class WebKitEngine : public Engine {
 public:
  WebKitEngine(EngineClient* client, const std::string& siteFolder) : client_(client) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ContextFor(siteFolder), nullptr));
    g_object_ref_sink(view_);
    Connect("load-changed", G_CALLBACK(OnLoadChanged));
    Connect("load-failed", G_CALLBACK(OnLoadFailed));
    Connect("notify::title", G_CALLBACK(OnTitle));
    Connect("notify::favicon", G_CALLBACK(OnFavicon));
    Connect("notify::uri", G_CALLBACK(OnURI));
    Connect("resource-load-started", G_CALLBACK(OnResourceStarted));
    Connect("mouse-target-changed", G_CALLBACK(OnMouseTarget));
    Connect("create", G_CALLBACK(OnCreate));
    Connect("script-dialog", G_CALLBACK(OnScriptDialog));
    Connect("run-file-chooser", G_CALLBACK(OnFileChooser));
    Connect("permission-request", G_CALLBACK(OnPermission));
    Connect("web-process-terminated", G_CALLBACK(OnProcessEnded));
    Connect("load-failed-with-tls-errors", G_CALLBACK(OnCertificate));
    Connect("decide-policy", G_CALLBACK(OnDecidePolicy));
    Views()[view_] = this;
    gtk_widget_show(GTK_WIDGET(view_));
  }

  ~WebKitEngine() override {
    Views().erase(view_);
    g_signal_handlers_disconnect_by_data(view_, this);
    // Resources still loading tell nobody any more.
    for (ResourceState* state : resources_) state->engine = nullptr;
    webkit_web_view_stop_loading(view_);
    g_object_unref(view_);
  }

  void* Widget() override { return view_; }
  void Load(const std::string& uri) override { webkit_web_view_load_uri(view_, uri.c_str()); }
  void LoadHTML(const std::string& html, const std::string& baseURI) override {
    webkit_web_view_load_html(view_, html.c_str(), baseURI.empty() ? nullptr : baseURI.c_str());
  }
  std::string URI() override {
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
  }
  EngineClient* Client() { return client_; }
  void SetScriptsEnabled(bool enabled) override {
    // Settings of this view alone.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, enabled);
    webkit_web_view_set_settings(view_, settings);
    g_object_unref(settings);
  }
  void Reload() override { webkit_web_view_reload(view_); }
  void Stop() override { webkit_web_view_stop_loading(view_); }
  void GoBack() override { webkit_web_view_go_back(view_); }
  void GoForward() override { webkit_web_view_go_forward(view_); }
  bool CanGoBack() override { return webkit_web_view_can_go_back(view_); }
  bool CanGoForward() override { return webkit_web_view_can_go_forward(view_); }

  void Forget(ResourceState* state) {
    for (auto it = resources_.begin(); it != resources_.end(); ++it)
      if (*it == state) {
        resources_.erase(it);
        break;
      }
  }

 private:
  void Connect(const char* signal, GCallback callback) { g_signal_connect(view_, signal, callback, this); }
  void* DataSource() { return webkit_web_view_get_main_resource(view_); }

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED: self->client_->LoadStarted(self->DataSource()); break;
      case WEBKIT_LOAD_REDIRECTED: self->client_->LoadRedirected(self->DataSource()); break;
      case WEBKIT_LOAD_COMMITTED: self->client_->LoadCommitted(self->DataSource()); break;
      case WEBKIT_LOAD_FINISHED:
        self->showingFailure_ = false;
        self->client_->LoadFinished(self->DataSource());
        break;
    }
  }

  // Handled here: WebKitGTK would otherwise show an error page of its own.
  // Ours names the address and the reason, in the failed page's place (so
  // the address stays the failed one); a stopped load shows nothing.
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    self->client_->LoadFailed(self->DataSource(), error);
    self->ShowFailure(uri != nullptr ? uri : "", FailureOf(uri, error));
    return TRUE;
  }

  static gboolean OnCertificate(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    GError* error = g_error_new_literal(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "The certificate is not trusted");
    self->client_->LoadFailed(self->DataSource(), error);
    g_error_free(error);
    LoadFailure failure;
    failure.certificate = true;
    self->ShowFailure(uri != nullptr ? uri : "", failure);
    return TRUE;
  }

  // A response the view cannot show would become a download: refused here,
  // with a word to the user; the page stays.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    webkit_policy_decision_ignore(decision);
    static_cast<WebKitEngine*>(data)->client_->DownloadRefused(DownloadName(uri));
    return TRUE;
  }

  void ShowFailure(const std::string& uri, const LoadFailure& failure) {
    if (failure.cancelled || showingFailure_) return;
    showingFailure_ = true;
    const std::string html = FailurePage(uri, FailureMessage(uri, failure));
    webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), nullptr);
  }

  static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
    const gchar* title = webkit_web_view_get_title(view);
    if (title != nullptr && *title != '\0') static_cast<WebKitEngine*>(data)->client_->TitleChanged(title);
  }

  static void OnFavicon(WebKitWebView* view, GParamSpec*, gpointer data) {
    if (cairo_surface_t* icon = webkit_web_view_get_favicon(view))
      static_cast<WebKitEngine*>(data)->client_->IconChanged(icon);
  }

  // A new URI while nothing loads is a move within the page (an anchor, the
  // history API).
  static void OnURI(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (!webkit_web_view_is_loading(view)) self->client_->LocationChangedWithinPage(self->DataSource());
  }

  static void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    const gchar* uri = webkit_uri_request_get_uri(request);
    auto* state = new ResourceState{self, nullptr, false, false};
    self->resources_.push_back(state);
    g_object_set_data_full(G_OBJECT(resource), kResourceKey, state, [](gpointer p) {
      auto* s = static_cast<ResourceState*>(p);
      if (s->engine != nullptr) s->engine->Forget(s);
      delete s;
    });
    state->id = self->client_->ResourceStarted(self->DataSource(), uri ? uri : "", request);
    g_signal_connect(resource, "notify::response", G_CALLBACK(OnResourceResponse), nullptr);
    g_signal_connect(resource, "failed", G_CALLBACK(OnResourceFailed), nullptr);
    g_signal_connect(resource, "finished", G_CALLBACK(OnResourceFinished), nullptr);
  }

  static ResourceState* StateOf(WebKitWebResource* resource) {
    auto* state = static_cast<ResourceState*>(g_object_get_data(G_OBJECT(resource), kResourceKey));
    return state != nullptr && state->engine != nullptr ? state : nullptr;
  }

  static void OnResourceResponse(WebKitWebResource* resource, GParamSpec*, gpointer) {
    ResourceState* state = StateOf(resource);
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (state == nullptr || response == nullptr || state->told) return;
    state->engine->client_->ResourceResponse(state->engine->DataSource(), state->id, response,
                                             webkit_uri_response_get_content_length(response));
  }

  static void OnResourceFailed(WebKitWebResource* resource, GError* error, gpointer) {
    ResourceState* state = StateOf(resource);
    if (state == nullptr || state->told) return;
    state->failed = state->told = true;
    state->engine->client_->ResourceFailed(state->engine->DataSource(), state->id, error);
  }

  static void OnResourceFinished(WebKitWebResource* resource, gpointer) {
    ResourceState* state = StateOf(resource);
    if (state == nullptr || state->told) return;
    state->told = true;
    state->engine->client_->ResourceFinished(state->engine->DataSource(), state->id);
  }

  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    const gchar* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    const gchar* image =
        webkit_hit_test_result_context_is_image(hit) ? webkit_hit_test_result_get_image_uri(hit) : nullptr;
    static_cast<WebKitEngine*>(data)->client_->MouseOverElement(link ? link : "", image ? image : "");
  }

  // The client loads the new window's page where it wants it; WebKitGTK
  // gets no view of its own back.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    static_cast<WebKitEngine*>(data)->client_->CreateWindow(uri ? uri : "", request);
    return nullptr;
  }

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    const gchar* message = webkit_script_dialog_get_message(dialog);
    const std::string text = message ? message : "";
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_ALERT: self->client_->ScriptAlert(text); break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, self->client_->ScriptConfirm(text));
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT: break;  // no panel: the script gets null
    }
    return TRUE;
  }

  static gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    g_object_ref(request);
    static_cast<WebKitEngine*>(data)->client_->ChooseFile([request](const std::string* path) {
      if (path != nullptr) {
        const gchar* files[] = {path->c_str(), nullptr};
        webkit_file_chooser_request_select_files(request, files);
      } else {
        webkit_file_chooser_request_cancel(request);
      }
      g_object_unref(request);
    });
    return TRUE;
  }

  // The page's process ended (it crashed, or took too much memory): the page
  // is gone, which the client hears as a failed load.
  static void OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "The page's process ended");
    self->client_->LoadFailed(self->DataSource(), error);
    g_error_free(error);
  }

  // Pages get no camera, location or notifications from the editor.
  static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  EngineClient* client_;
  WebKitWebView* view_ = nullptr;
  bool showingFailure_ = false;
  std::vector<ResourceState*> resources_;
};

}  // namespace

bool WebKitAvailable() { return HostGetKind() == kHostGtk; }

namespace {

// A page's download is refused: a preview saves nothing anywhere by itself.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const std::string name = DownloadName(request != nullptr ? webkit_uri_request_get_uri(request) : nullptr);
  webkit_download_cancel(download);
  auto it = view != nullptr ? Views().find(view) : Views().end();
  if (it != Views().end()) it->second->Client()->DownloadRefused(name);
}

// Whether bubblewrap can set up the web process's sandbox here (it cannot in
// a container without user namespaces, for one).
bool SandboxRuns(std::string* why) {
  gchar* bwrap = g_find_program_in_path("bwrap");
  if (bwrap == nullptr) {
    *why = "bubblewrap is not installed";
    return false;
  }
  gchar* argv[] = {bwrap, const_cast<gchar*>("--unshare-all"), const_cast<gchar*>("--ro-bind"),
                   const_cast<gchar*>("/"), const_cast<gchar*>("/"), const_cast<gchar*>("/bin/true"), nullptr};
  gint status = -1;
  const gboolean ran = g_spawn_sync(nullptr, argv, nullptr,
                                    GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                    nullptr, nullptr, nullptr, &status, nullptr);
  g_free(bwrap);
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    *why = "bubblewrap cannot make a sandbox here";
    return false;
  }
  return true;
}

bool gSandboxed = false;

void Prepare(WebKitWebContext* context) {
  // The default directory (in the cache folder): pages' icons are kept.
  webkit_web_context_set_favicon_database_directory(context, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

// The folder as the sandbox may be given it: an existing folder, never the
// root, the home folder or the system's own trees.
std::string SandboxFolder(const std::string& folder) {
  if (folder.empty()) return {};
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path = real;
  free(real);
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) || path == "/") return {};
  for (const char* system : {"/sys", "/proc", "/dev"})
    if (path == system || g_str_has_prefix(path.c_str(), (std::string(system) + "/").c_str())) return {};
  char* home = realpath(g_get_home_dir(), nullptr);
  const bool isHome = home != nullptr && path == home;
  free(home);
  return isHome ? std::string() : path;
}

// Pages of one site share a web context whose page processes may read the
// site's folder (and nothing else of the user's): a folder can be given to
// a context only before its first process starts, so each site folder gets
// a context of its own when its first web view is made. Pages of no site
// (and every page where the sandbox cannot run) use the default context.
WebKitWebContext* ContextFor(const std::string& siteFolder) {
  WebKitWebContext* standard = webkit_web_context_get_default();
  const std::string folder = gSandboxed ? SandboxFolder(siteFolder) : std::string();
  if (folder.empty()) return standard;
  static auto* sites = new std::unordered_map<std::string, WebKitWebContext*>();
  auto it = sites->find(folder);
  if (it != sites->end()) return it->second;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  Prepare(context);
  (*sites)[folder] = context;
  return context;
}

}  // namespace

bool WebKitSandboxed() { return gSandboxed; }

void WebKitInitialize() {
  // Pages run in WebKit's sandbox wherever it can run: not as root (WebKit
  // refuses it there), not without bubblewrap. Said once when it is off.
  std::string why;
  if (getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    why = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set";
  } else if (geteuid() == 0) {
    why = "the program runs as root";
  } else if (SandboxRuns(&why)) {
    why.clear();
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  if (!why.empty()) {
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    std::fprintf(stderr, "Quorvel: previewed pages run without WebKit's sandbox (%s).\n", why.c_str());
  } else {
    // WebKitGTK leaves it off unless asked.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    gSandboxed = true;
  }
  Prepare(context);
}

std::unique_ptr<Engine> CreateWebKitEngine(EngineClient* client, const std::string& siteFolder) {
  return std::make_unique<WebKitEngine>(client, siteFolder);
}

void EngineInitialize() {
  static bool done = false;
  if (done) return;
  done = true;
  if (WebKitAvailable()) WebKitInitialize();
}

std::unique_ptr<Engine> CreateEngine(EngineClient* client, const std::string& siteFolder) {
  return WebKitAvailable() ? CreateWebKitEngine(client, siteFolder) : CreateStandInEngine(client);
}

}  // namespace web
