// The frame around the drawing: scene bracket, render targets, the virtual
// back buffer, presentation, and recovery after a lost device or lost surfaces.
#include <atomic>

#include "core/report.h"
#include "gfx/internal.h"
#include "platform/clock.h"

using namespace gfx_detail;

namespace {
FramePacerFn g_pacer = nullptr;
std::atomic<bool> g_restoreRequested{false};
}  // namespace

void SetGfxFramePacer(FramePacerFn fn) { g_pacer = fn; }

BOOL DDBeginScene() {
  auto* dev = D3D();
  if (!dev) return FALSE;
  if (lpDTCon->bInScene) return TRUE;
  // The first draw of a frame: a reset the window asked for runs here, on
  // the drawing thread, before anything is drawn.
  if (g_restoreRequested.load()) DDServiceRestoreRequest();
  // The reset redraws the glyph caches, whose first draw opened the scene:
  // the frame draws on in it.
  if (lpDTCon->bInScene) return TRUE;
  auto r = dev->BeginScene();
  if (r != platform::video::D3DResult::Ok) {
    ReportPrintf("BeginScene Err %x", int(r));
    return FALSE;
  }
  lpDTCon->bInScene = 1;
  return TRUE;
}

void DDEndScene() {
  auto* dev = D3D();
  if (dev && lpDTCon->bInScene) {
    dev->EndScene();
    lpDTCon->bInScene = 0;
  }
}

BOOL DDSetRenderTarget(DDSURFACEDATA* lpSD) {
  if (!D3D() || !HasDT(lpSD) || !lpSD->lpDT->bRenderTarget) return FALSE;
  auto r = D3D()->SetRenderTarget(lpSD->lpDT->lpSurface);
  if (r != platform::video::D3DResult::Ok) {
    ReportPrintf("SetRenderTarget Err %x (%s)", int(r), lpSD->szFileName.c_str());
    return FALSE;
  }
  return TRUE;
}

void DDSetVirBackBuffer(BOOL bOn) {
  if (!lpDTCon) return;
  if (lpDTCon->bVirtual && !bOn && HasDT(&VirBackBuffer)) DDFlushVirBackBuffer(&BackBuffer, &VirBackBuffer);
  lpDTCon->bVirtual = bOn ? 1 : 0;
  lpDTCon->lpDefaultTarget = bOn ? &BackBuffer : &VirBackBuffer;
  if (HasDT(lpDTCon->lpDefaultTarget)) DDSetRenderTarget(lpDTCon->lpDefaultTarget);
}

BOOL DDRedirectBackBuffer(DDSURFACEDATA** lplpSD) {
  if (lpDTCon && lpDTCon->bVirtual && lplpSD && *lplpSD == &BackBuffer) {
    *lplpSD = &VirBackBuffer;
    return TRUE;
  }
  return FALSE;
}

void DDFlushVirBackBuffer(DDSURFACEDATA* lpDst, DDSURFACEDATA* lpSrc) {
  if (!lpDTCon || !lpSrc) return;
  lpDTCon->bCopyingVirtual = 1;
  DDSetAlphaOp(D3DTOP_DISABLE);
  DDBltFast(lpDst, 0, 0, lpSrc->nWidth, lpSrc->nHeight, lpSrc, 0, 0, 0);
  DDResetAlphaOp();
  lpDTCon->bCopyingVirtual = 0;
}

BOOL DDPresent(unsigned fps, BOOL bShowPacing, DDSURFACEDATA* lpGlyphSheet) {
  auto* dev = D3D();
  if (!dev) return TRUE;
  if (lpDTCon->bVirtual) DDFlushVirBackBuffer(&BackBuffer, &VirBackBuffer);
  if (!bDDVSync && g_pacer) {
    while (!g_pacer(fps, bShowPacing, lpGlyphSheet)) platform::PaceMs(1);
  }
  DDEndScene();
  if (dev->Present(bDDVSync != 0) == platform::video::D3DResult::DeviceLost) {
    // (Minimising the full-screen window is the shell's; it learns of the loss from FALSE.)
    return FALSE;
  }
  return TRUE;
}

void DDSetDiffuse(DWORD argb) {
  if (lpDTCon) lpDTCon->dwDiffuse = argb;
}
void DDResetDiffuse() {
  if (lpDTCon) lpDTCon->dwDiffuse = 0xFFFFFFFF;
}
void DDSetColorOp(int op) {
  if (lpDTCon) lpDTCon->nColorOp = op;
}
void DDResetColorOp() {
  if (lpDTCon) lpDTCon->nColorOp = D3DTOP_MODULATE;
}
void DDSetAlphaOp(int op) {
  if (lpDTCon) lpDTCon->nAlphaOp = op;
}
void DDResetAlphaOp() {
  if (lpDTCon) lpDTCon->nAlphaOp = D3DTOP_SELECTARG1;
}

namespace {
// Resting quad state, no virtual-buffer copy and no open sprite batch
// collecting blits while it lives; what was set before comes back after.
class QuadStateScope {
 public:
  QuadStateScope()
      : m_diffuse(lpDTCon->dwDiffuse), m_colorOp(lpDTCon->nColorOp), m_alphaOp(lpDTCon->nAlphaOp),
        m_copying(lpDTCon->bCopyingVirtual), m_batch(SpriteBatch::Current()),
        m_batchEnabled(m_batch ? m_batch->bEnabled : 0) {
    DDResetDiffuse();
    DDResetColorOp();
    DDResetAlphaOp();
    lpDTCon->bCopyingVirtual = 0;
    if (m_batch) m_batch->bEnabled = 0;
  }
  ~QuadStateScope() {
    lpDTCon->dwDiffuse = m_diffuse;
    lpDTCon->nColorOp = m_colorOp;
    lpDTCon->nAlphaOp = m_alphaOp;
    lpDTCon->bCopyingVirtual = m_copying;
    if (m_batch) m_batch->bEnabled = m_batchEnabled;
  }
  QuadStateScope(const QuadStateScope&) = delete;
  QuadStateScope& operator=(const QuadStateScope&) = delete;

 private:
  DWORD m_diffuse;
  int m_colorOp, m_alphaOp, m_copying;
  SpriteBatch* m_batch;
  int m_batchEnabled;
};
}  // namespace

BOOL DDRestoreSurface() {
  auto* dev = D3D();
  if (!dev) {
    NotOffered("DD", "DDRestoreSurface");
    return TRUE;
  }
  EcLogPuts("Restore In");
  auto res = dev->TestCooperativeLevel();
  // A device that was never lost keeps every surface: nothing is released,
  // reset or reloaded (an activation asks for a reset each time).
  if (res == platform::video::D3DResult::Ok) return TRUE;
  if (res != platform::video::D3DResult::DeviceNotReset) {
    // Not resettable yet: nothing is released, a later request tries again.
    EcLogPuts("復旧失敗…リセット可能な状態ではありません…");
    return FALSE;
  }
  auto& list = SurfaceRestoreList();
  for (DDSURFACEDATA* sd : list) {
    if (sd->lpDT && sd->lpDT->nMemoryType != DTMEMORYTYPE_SYSTEM) {
      sd->lpDT->lpTexture.reset();
      sd->lpDT->lpSurface = nullptr;
    }
  }
  for (GfxRestoreClient* c : RestoreClients()) c->OnLostDevice();
  if (BackBuffer.lpDT) BackBuffer.lpDT->lpSurface = nullptr;
  lpDTCon->bInScene = 0;
  if (dev->Reset() != platform::video::D3DResult::Ok) {
    // Give the back buffer back so that drawing keeps working until the next attempt.
    if (BackBuffer.lpDT) BackBuffer.lpDT->lpSurface = dev->BackBuffer();
    return FALSE;
  }
  SetDefaultRenderStates();
  if (BackBuffer.lpDT) BackBuffer.lpDT->lpSurface = dev->BackBuffer();
  // The reset runs inside the draw that opened the frame's scene, which may
  // be the copy of the virtual back buffer, a tinted or translucent blit or
  // the end of a sprite batch: what the re-creation draws (mirrored sheets,
  // glyph caches) is drawn as outside any draw, and that draw goes on as it
  // was afterwards.
  QuadStateScope outside;
  for (DDSURFACEDATA* sd : list) {
    if (!sd->lpDT) continue;
    if (!sd->szFileName.empty() && sd->szFileName != "E") {
      int rc = DDCreateSurfaceFromFile(sd, sd->szFileName, sd->lpDT->bTransmit, nDDBpp, sd->nDDMemory,
                                       sd->lpDT->nMemoryType, sd->lpAlias != nullptr, 0, sd->nMirrorW, sd->nMirrorH,
                                       1);
      if (rc != 0) EcLogPuts("Err");
    } else {
      if (!DDCreateSurface(sd, sd->nWidth, sd->nHeight, sd->lpDT->bTransmit, sd->nDDMemory, sd->lpDT->nMemoryType,
                           sd->lpAlias != nullptr, 1))
        EcLogPuts("Err");
      sd->bLost = 1;
    }
  }
  RestoreDefaultTarget();
  for (GfxRestoreClient* c : RestoreClients()) c->RestoreFastFont();
  EcLogPuts("Restore Out");
  return TRUE;
}

void DDRequestRestoreSurface() { g_restoreRequested.store(true); }

BOOL DDServiceRestoreRequest() {
  if (!g_restoreRequested.exchange(false)) return TRUE;
  BOOL ok = DDRestoreSurface();
  if (!ok) g_restoreRequested.store(true);  // try again next frame
  return ok;
}

BOOL DDIsPrimaryLost() {
  auto* dd = DDraw();
  return dd && dd->Primary() && dd->Primary()->IsLost() ? TRUE : FALSE;
}

BOOL DDRestore() {
  auto* dd = DDraw();
  if (!dd) {
    NotOffered("D3D", "DDRestore");
    return TRUE;
  }
  if (!DDIsPrimaryLost()) return TRUE;
  dd->Primary()->Restore();
  if (HasDD(&BackBuffer) && BackBuffer.lpDD->lpSurface->IsLost()) BackBuffer.lpDD->lpSurface->Restore();
  for (int i = 0; i < nDDBuiltinCount; ++i) {
    DDSURFACEDATA* sd = &lpDDBuiltinSurfaces[i];
    if (!HasDD(sd) || !sd->lpDD->lpSurface->IsLost()) continue;
    sd->lpDD->lpSurface->Restore();
    if (sd->nDDMemory == 0) {
      if (sd->szFileName.empty() || sd->szFileName == "E")
        sd->bLost = 1;
      else
        DDReloadBitmap(sd, nDDBpp);
    }
  }
  if (nDDBpp == 8) DDApplyScreenPalette(DisplayPalette);
  for (GfxRestoreClient* c : RestoreClients()) c->RestoreFastFont();
  return TRUE;
}

BOOL DDRestoreListedSurfaces() {
  if (!DDraw()) return TRUE;
  for (DDSURFACEDATA* sd : SurfaceRestoreList()) {
    if (!HasDD(sd) || !sd->lpDD->lpSurface->IsLost()) continue;
    sd->lpDD->lpSurface->Restore();
    if (sd->szFileName.empty() || sd->szFileName == "E")
      sd->bLost = 1;
    else if (!DDReloadBitmap(sd, nDDBpp))
      return FALSE;
  }
  return TRUE;
}

BOOL DDDialogMode(BOOL bOn) {
  if (nDDWindowMode == 1) return TRUE;
  if (lpDTCon && bOn) DDEndScene();
  // The software devices always allow a box over the screen; the cursor is the shell's.
  return TRUE;
}

BOOL DDMesBox(const char* text, const char* caption, std::uint32_t type) {
  if (!DDDialogMode(TRUE)) {
    EcLogPrintf("DDMesBox 失敗! %s, %s", text ? text : "", caption ? caption : "");
    return FALSE;
  }
  platform::CurrentHost().MessageBox(hDDWnd, text ? text : "", caption ? caption : "", type);
  DDDialogMode(FALSE);
  return TRUE;
}

BOOL DDFlipOrCopy(BOOL bFlip) {
  auto* dd = DDraw();
  if (!dd) return FALSE;
  auto primary = dd->Primary();
  if (!primary || !HasDD(&BackBuffer)) return FALSE;
  if (bFlip && dd->BackBuffer())
    return dd->Flip(bDDVSync != 0) == platform::video::DDResult::Ok ? TRUE : FALSE;
  auto& back = *BackBuffer.lpDD->lpSurface;
  platform::video::Rect r{0, 0, std::min(back.Width(), primary->Width()), std::min(back.Height(), primary->Height())};
  if (dd->BltFast(*primary, 0, 0, back, r, false) != platform::video::DDResult::Ok) return FALSE;
  return dd->PresentPrimary(bDDVSync != 0) == platform::video::DDResult::Ok ? TRUE : FALSE;
}
