/*
 * Loads WebView2Loader.dll from the program's own folder, asks it for the installed runtime's
 * version, and later creates a WebView2 environment whose options register one custom scheme.
 * find_webview2_runtime has to succeed first, because create_webview2_environment looks up its
 * entry point in the module that call loaded. The options and the scheme registration are our own
 * ComObject classes: the runtime calls their getters, which hand out caller-owned copies. The
 * completion handler passes the result on to the caller's function.
 */
#include "platform/win32/edge_runtime_win32.h"

#include <vector>

#include "platform/win32/com_object_win32.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// A text the caller owns, as COM properties hand them out.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  // The copy includes the terminating null, so "abc" takes 4 wide characters. The memory comes
  // from CoTaskMemAlloc because the receiver of a COM string frees it with CoTaskMemFree.
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

// The page's own scheme: secure, with an authority, reachable from its own origin.
class SchemeRegistration final
    : public ComObject<SchemeRegistration,
                       ComInterface<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration>> {
 public:
  SchemeRegistration(std::wstring scheme, std::wstring origin)
      : scheme_(std::move(scheme)), origin_(std::move(origin)) {}
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
  // Returns a one-entry array whose entry is the origin text; the caller frees both the array and
  // the text.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    if (!*origins) return E_OUTOFMEMORY;
    *count = 1;
    return copy_out(origin_, &(*origins)[0]);
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }

 private:
  std::wstring scheme_;
  std::wstring origin_;
};

// The environment options: everything at its default but the scheme.
class EnvironmentOptions final
    : public ComObject<EnvironmentOptions,
                       ComInterface<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions>,
                       ComInterface<ICoreWebView2EnvironmentOptions4, IID_ICoreWebView2EnvironmentOptions4>> {
 public:
  explicit EnvironmentOptions(ICoreWebView2CustomSchemeRegistration* scheme) : scheme_(scheme) {}
  // Releases the one reference handed over at construction, which is the registration's initial
  // count of 1 from new.
  ~EnvironmentOptions() { scheme_->Release(); }
  // Each empty text and FALSE here leaves that option at the runtime's default.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** out) override {
    *out = static_cast<ICoreWebView2CustomSchemeRegistration**>(CoTaskMemAlloc(sizeof(void*)));
    if (!*out) return E_OUTOFMEMORY;
    // The receiver of the array gets its own reference; the one this object keeps is untouched.
    scheme_->AddRef();
    (*out)[0] = scheme_;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return S_OK;
  }

 private:
  ICoreWebView2CustomSchemeRegistration* scheme_;
};

using EnvironmentDone =
    ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;

}  // namespace

// The result's error is empty only when the loader has loaded and a non-empty version was
// reported. The loader handle stays loaded for create_webview2_environment.
WebView2Runtime find_webview2_runtime() {
  WebView2Runtime runtime;
  std::wstring exe = current_executable_path();
  // Keeps everything up to and including the last slash or backslash; with no separator, npos+1
  // wraps to 0 and only the bare file name remains.
  std::wstring loader_path = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  // LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own dependencies resolve from its folder first.
  runtime.loader = LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!runtime.loader) {
    runtime.error = "WebView2Loader.dll is missing beside the program (" + narrow(loader_path) + ")";
    return runtime;
  }
  auto available = reinterpret_cast<AvailableVersion>(
      reinterpret_cast<void*>(GetProcAddress(runtime.loader, "GetAvailableCoreWebView2BrowserVersionString")));
  LPWSTR version = nullptr;
  // A null folder asks about the installed runtime rather than a fixed-version copy; a missing
  // export gives E_NOINTERFACE.
  HRESULT hr = available ? available(nullptr, &version) : E_NOINTERFACE;
  if (SUCCEEDED(hr) && version) runtime.version = version;
  // The version text is freed whether or not the call succeeded.
  if (version) CoTaskMemFree(version);
  if (runtime.version.empty()) {
    // A failed call appends the HRESULT's text to kMissingRuntimeText; a call that succeeds with
    // no version gives only kMissingRuntimeText.
    runtime.error = std::string(kMissingRuntimeText) + (FAILED(hr) ? ": " + hresult_text(hr) : std::string());
  }
  return runtime;
}

HRESULT create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& data_dir,
                                    const std::wstring& scheme,
                                    std::function<void(HRESULT, ICoreWebView2Environment*)> done) {
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(runtime.loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return E_NOINTERFACE;
  auto* options = new EnvironmentOptions(new SchemeRegistration(scheme, scheme + L"://localhost"));
  // The handler keeps its own copy of done and always reports S_OK back to the runtime.
  auto* handler = new EnvironmentDone([done](HRESULT result, ICoreWebView2Environment* environment) {
    done(result, environment);
    return S_OK;
  });
  HRESULT hr = create(nullptr, data_dir.c_str(), static_cast<ICoreWebView2EnvironmentOptions*>(options), handler);
  // Our initial references are dropped once create returns; the objects live on only through the
  // references the loader itself took.
  handler->Release();
  options->Release();
  return hr;
}

}  // namespace qb::win32
