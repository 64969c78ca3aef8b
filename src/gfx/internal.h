// Helpers shared by the files of the graphics layer (not part of its interface).
#pragma once
#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "platform/host.h"

namespace gfx_detail {

namespace video = platform::video;

inline video::D3DDevice* D3D() { return lpDTCon ? lpDTCon->lpDevice.get() : nullptr; }
inline video::DDrawDevice* DDraw() { return lpDDCon ? lpDDCon->lpDD.get() : nullptr; }

// True when the record has a usable part of the active back-end.
inline bool HasDT(const DDSURFACEDATA* sd) { return sd && sd->lpDT && sd->lpDT->lpSurface; }
inline bool HasDD(const DDSURFACEDATA* sd) { return sd && sd->lpDD && sd->lpDD->lpSurface; }

// The ARGB value a render target is cleared to where it shows the transmit
// colour: the opaque transmit colour on BackBuffer, transparent black on textures.
std::uint32_t TransmitClearValue(const DDSURFACEDATA* dst);

// Fills the four vertices of a quad (positions shifted by -0.5, texture
// co-ordinates over the source's texture size).
void BuildQuad(video::Vertex* v, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int texW, int texH,
               std::uint32_t diffuse);

// Stage state of textured quads from the context's quad state.
video::StageState QuadStage(int colorOp, int alphaOp);

// Sets the device's render target to a record's level surface.
void SetTarget(DDSURFACEDATA* sd);
// Makes lpDefaultTarget the render target again.
void RestoreDefaultTarget();

// Appends a quad to the open batch; false when no batch collects quads.
bool QueueQuad(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
               DWORD flags);

// Fonts and other owners of device surfaces that must hear about a reset.
std::vector<GfxRestoreClient*>& RestoreClients();

// The debug-log line of an operation one back-end lacks.
void NotOffered(const char* backend, const char* operation);

}  // namespace gfx_detail
