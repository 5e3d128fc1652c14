/*
 * Stub bodies for a theme wrapper: none reads its arguments or changes any state, so calls may
 * come in any order and an open needs no matching close.
 */
#include "client/shell/controls/nv_windows_theme.h"

// There is no visual-styles library to bind on this desktop; every entry
// point is the substitute that answers 0.

CNVWindowsTheme::CNVWindowsTheme() = default;
CNVWindowsTheme::~CNVWindowsTheme() = default;

// The null handle can be passed on to the other calls, since they ignore it.
HTHEME CNVWindowsTheme::OpenThemeData(QWidget*, const char*) {
    return nullptr;
}

int32_t CNVWindowsTheme::IsAppThemed() {
    return 0;
}

int32_t CNVWindowsTheme::CloseThemeData(HTHEME) {
    return 0;
}

// The colour is left unwritten, so a caller must not use it after this call unless it was set
// beforehand.
int32_t CNVWindowsTheme::GetThemeColor(HTHEME, int32_t, int32_t, int32_t, QColor*) {
    return 0;
}

int32_t CNVWindowsTheme::DrawThemeBackground(HTHEME, QPainter*, int32_t, int32_t, const QRect&, const QRect*) {
    return 0;
}

int32_t CNVWindowsTheme::DrawThemeParentBackground(QWidget*, QPainter*, const QRect*) {
    return 0;
}

int32_t CNVWindowsTheme::IsThemeBackgroundPartiallyTransparent(HTHEME, int32_t, int32_t) {
    return 0;
}

// The content rectangle is likewise left as the caller had it.
int32_t CNVWindowsTheme::DrawThemeEdge(HTHEME, QPainter*, int32_t, int32_t, const QRect&, uint32_t, uint32_t,
                                       QRect*) {
    return 0;
}

int32_t CNVWindowsTheme::DrawThemeText(HTHEME, QPainter*, int32_t, int32_t, const char*, int32_t, uint32_t,
                                       uint32_t, const QRect&) {
    return 0;
}

int32_t CNVWindowsTheme::EnableThemeDialogTexture(QWidget*, uint32_t) {
    return 0;
}
