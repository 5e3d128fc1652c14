// A page template: what builds a page's controls (each control's id as its
// object name), with the page's title and size, as the tab controls take
// their pages. The window framework's view templates convert to it.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QSize>

class QWidget;

namespace ax::client {

struct PageTemplate {
    int32_t id = 0;
    // The page's title (the system's bytes).
    std::string title;
    QSize size;
    // Creates the page's controls as children of page.
    std::function<void(QWidget* page)> build;
};

}  // namespace ax::client
