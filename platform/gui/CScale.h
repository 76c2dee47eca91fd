// The editor's scale on screens of high resolution: 1, 1.5 or 2 device
// pixels per window pixel. The desktop says it through GDK_SCALE or the X
// resources' Xft.dpi (against 96 dpi); an LV2 host may give it itself.
#pragma once

namespace CScale {

// The nearest of 1, 1.5 and 2; 1 for anything below 1.25 or not a number.
double snap(double factor);
// The factor that an X resource string (the RESOURCE_MANAGER property)
// gives through Xft.dpi, snapped; 1 without one.
double fromResources(const char* resources);
// GDK_SCALE if it is set to a number, else the X server's Xft.dpi, snapped;
// 1 where neither says anything.
double fromDesktop();

}  // namespace CScale
