/*
 * Defines the layer's shared state and the surface record's lifetime. A record creates the part of
 * the running back-end and leaves the restore list when it is destroyed. A SurfaceList keeps
 * records paired with their descriptions, and restore clients are kept in a registry without
 * duplicates.
 */
#include <algorithm>

#include "core/report.h"
#include "gfx/internal.h"

DTCON* lpDTCon = nullptr;
DDCON* lpDDCon = nullptr;
DDSURFACEDATA BackBuffer;
DDSURFACEDATA VirBackBuffer;
DDSURFACEDATA WorkSD;
DDSURFACEDATA Primary;
DDSURFACEDATA DDWorkSD;
ChannelBits ColorBits;
ChannelBits BackColorBits;
Palette256 BasePalette{};
Palette256 DisplayPalette{};
DWORD dwTransmitPixel = 0;
int bDDInit = 0;
int bDDUseD3D = 0;
platform::WindowHandle hDDWnd = 0;
int nDDWidth = 0;
int nDDHeight = 0;
int nDDBpp = 0;
int nDDWindowMode = 1;
int bDDVSync = 0;
int nDDRefreshRate = 0;
int bDDUseRefreshRate = 0;
DDSURFACEDATA* lpDDBuiltinSurfaces = nullptr;
const PictureDesc* lpDDBuiltinDescs = nullptr;
int nDDBuiltinCount = 0;

std::list<DDSURFACEDATA*>& SurfaceRestoreList() {
  // Never destroyed: surface records with static storage in any file may
  // leave the list while the program ends.
  static auto* list = new std::list<DDSURFACEDATA*>();
  return *list;
}

DDSURFACEDATA::~DDSURFACEDATA() {
  if (lpDT || lpDD) DDReleaseSurfaceData(this);
  // A record that goes away must not stay reachable from the restore list.
  SurfaceRestoreList().remove(this);
}

// An existing part is kept, so a re-creation reuses it. With no fixed-function context, a
// DirectDraw-like part is made.
void DDSURFACEDATA::CreatePart() {
  if (lpDTCon) {
    if (!lpDT) lpDT = std::make_unique<DTDATA>();
  } else {
    if (!lpDD) lpDD = std::make_unique<DDDATA>();
  }
}

void DDResolveAlias(DDSURFACEDATA** lplpSD) {
  // Only one step is taken, so an alias of an alias is not followed further.
  if (lpDTCon && lplpSD && *lplpSD && (*lplpSD)->lpAlias) *lplpSD = (*lplpSD)->lpAlias;
}

PictureDesc& PictureDesc::Set(const std::string& path, int transmit, int ddMemory, int dtMemoryType, int alias,
                              int palIndexMap, int optional, int mirrorW, int mirrorH, int blankWidth,
                              int blankHeight) {
  szPath = path;
  bTransmit = transmit;
  nDDMemory = ddMemory;
  nDTMemoryType = dtMemoryType;
  bAlias = alias;
  bPalIndexMap = palIndexMap;
  bOptional = optional;
  nMirrorW = mirrorW;
  nMirrorH = mirrorH;
  nBlankWidth = blankWidth;
  nBlankHeight = blankHeight;
  return *this;
}

BOOL SurfaceList::Add(int nWidth, int nHeight, int bTransmit, int nDDMemory, int nDTMemoryType, int bAlias) {
  surfaces.emplace_back();
  // Both entries are added before the surface is made, so a failed creation still leaves the pair
  // in the lists. The description stores an empty path and the blank size.
  descs.emplace_back().Set("", bTransmit, nDDMemory, nDTMemoryType, bAlias, 0, 0, 0, 0, nWidth, nHeight);
  return DDCreateSurface(&surfaces.back(), nWidth, nHeight, bTransmit, nDDMemory, nDTMemoryType, bAlias, 0);
}

BOOL SurfaceList::Remove(DDSURFACEDATA* lpSD) {
  auto d = descs.begin();
  // Surfaces and descriptions are walked in step, which pairs them by position. A record not in
  // this list is left alone and FALSE is returned.
  for (auto s = surfaces.begin(); s != surfaces.end(); ++s, ++d) {
    if (&*s == lpSD) {
      DDReleaseSurface(lpSD);
      surfaces.erase(s);
      if (d != descs.end()) descs.erase(d);
      return TRUE;
    }
  }
  return FALSE;
}

namespace gfx_detail {

std::vector<GfxRestoreClient*>& RestoreClients() {
  static std::vector<GfxRestoreClient*> clients;
  return clients;
}

void NotOffered(const char* backend, const char* operation) { EcLogPrintf("%sでは%sは未対応", backend, operation); }

}  // namespace gfx_detail

void RegisterGfxRestoreClient(GfxRestoreClient* client) {
  auto& v = gfx_detail::RestoreClients();
  // Null and an already registered client are ignored.
  if (client && std::find(v.begin(), v.end(), client) == v.end()) v.push_back(client);
}

// Removes every copy of the client; an unknown client changes nothing.
void UnregisterGfxRestoreClient(GfxRestoreClient* client) {
  auto& v = gfx_detail::RestoreClients();
  v.erase(std::remove(v.begin(), v.end(), client), v.end());
}
