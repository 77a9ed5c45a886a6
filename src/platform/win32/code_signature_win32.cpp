// The Authenticode signer of a running process's image file.
//
// The image path comes from the process itself (OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION
// and QueryFullProcessImageNameW), never from a listed name. WinVerifyTrust checks the file's
// embedded signature and chain with the generic verify action, offline (revocation not checked,
// URLs only from the cache) and without any UI; the signer's certificate comes from the verified
// state (WTHelperProvDataFromStateData, WTHelperGetProvSignerFromChain,
// WTHelperGetProvCertFromChain), and its subject name from CertGetNameStringW. Files that are
// unsigned, signed only through a catalog (Windows's own programs), or whose signature does not
// verify give a signature with every member empty: they prove no publisher.
//
// Microsoft documentation (learn.microsoft.com/windows/win32/api/...):
// - processthreadsapi/nf-processthreadsapi-openprocess: NULL on failure.
// - winbase/nf-winbase-queryfullprocessimagenamew: 0 on failure.
// - wintrust/nf-wintrust-winverifytrust: ERROR_SUCCESS (0) when trusted, else a status such as
//   TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST, CERT_E_UNTRUSTEDROOT; WTD_STATEACTION_CLOSE frees the
//   state that WTD_STATEACTION_VERIFY kept.
// - wintrust/nf-wintrust-wthelperprovdatafromstatedata, -wthelpergetprovsignerfromchain,
//   -wthelpergetprovcertfromchain: NULL on failure; the pointers belong to the state data.
// - wincrypt/nf-wincrypt-certgetnamestringw: the number of characters including the final null;
//   1 (an empty string) when there is no such name.
// In this order: softpub.h needs wintrust.h, which needs wincrypt.h, which needs windows.h.
#include <windows.h>

#include <wincrypt.h>

#include <wintrust.h>

#include <softpub.h>

#include <string>

#include "platform/code_signature.h"
#include "platform/win32/process_image.h"
#include "platform/win32/wide.h"

namespace velmora {
namespace {

// The subject name of the leaf certificate of the first signer, from a verified state.
std::string signer_name(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  if (data == nullptr) return {};
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  if (signer == nullptr) return {};
  CRYPT_PROVIDER_CERT* cert = WTHelperGetProvCertFromChain(signer, 0);
  if (cert == nullptr || cert->pCert == nullptr) return {};
  const DWORD chars =
      CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (chars <= 1) return {};
  std::wstring name(chars, L'\0');
  CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), chars);
  return win32::to_utf8(std::wstring_view(name.c_str(), chars - 1));
}

}  // namespace

std::optional<CodeSignature> read_code_signature(std::int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return std::nullopt;
  const std::optional<std::string> image =
      win32::process_image_path(static_cast<std::uint32_t>(pid));
  if (!image) return std::nullopt;
  const std::wstring path = win32::to_wide(*image);

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof(trust);
  trust.dwUIChoice = WTD_UI_NONE;
  trust.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  trust.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE: there is no interactive user to ask.
  HWND no_ui = static_cast<HWND>(INVALID_HANDLE_VALUE);
  const LONG status = WinVerifyTrust(no_ui, &action, &trust);

  CodeSignature sig;
  if (status == ERROR_SUCCESS) sig.team_id = signer_name(trust.hWVTStateData);
  trust.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(no_ui, &action, &trust);
  return sig;
}

}  // namespace velmora
