// The binding to the desktop's visual-styles library through which every
// themed drawing of the client's controls goes. This desktop offers no such
// library: the wrapper binds nothing, and every call answers 0 (no theme,
// no colour, nothing drawn), so that each control takes its classic path,
// which draws through the widget's QStyle. The controls keep asking it, so
// their themed and classic paths stay one decision each.
// User-interface thread only.
#pragma once

#include <cstdint>

class QColor;
class QPainter;
class QRect;
class QWidget;

// An open theme's handle; null for none.
using HTHEME = void*;

class CNVWindowsTheme {
public:
    CNVWindowsTheme();
    CNVWindowsTheme(const CNVWindowsTheme&) = delete;
    CNVWindowsTheme& operator=(const CNVWindowsTheme&) = delete;
    virtual ~CNVWindowsTheme();

    // Whether the library was bound (never here).
    bool IsLoaded() const { return m_library != nullptr; }

    // Each answers 0 when the library or the function is missing.
    HTHEME OpenThemeData(QWidget* window, const char* classList);
    int32_t IsAppThemed();
    int32_t CloseThemeData(HTHEME theme);
    int32_t GetThemeColor(HTHEME theme, int32_t part, int32_t state, int32_t property, QColor* color);
    int32_t DrawThemeBackground(HTHEME theme, QPainter* painter, int32_t part, int32_t state, const QRect& rect,
                                const QRect* clip);
    int32_t DrawThemeParentBackground(QWidget* window, QPainter* painter, const QRect* rect);
    int32_t IsThemeBackgroundPartiallyTransparent(HTHEME theme, int32_t part, int32_t state);
    int32_t DrawThemeEdge(HTHEME theme, QPainter* painter, int32_t part, int32_t state, const QRect& rect,
                          uint32_t edge, uint32_t flags, QRect* contentRect);
    int32_t DrawThemeText(HTHEME theme, QPainter* painter, int32_t part, int32_t state, const char* text,
                          int32_t length, uint32_t textFlags, uint32_t textFlags2, const QRect& rect);
    int32_t EnableThemeDialogTexture(QWidget* window, uint32_t flags);

private:
    void* m_library = nullptr;
};
