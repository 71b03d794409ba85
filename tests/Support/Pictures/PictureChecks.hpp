#pragma once

#include <QColor>
#include <string>
#include <vector>

class QWidget;

namespace orlune::testsupport {

// What a picture of a window must not show, checked on the widgets that drew it. Each finding
// is one line naming the widget (its class and identifier) and what is wrong.

// Labels whose text is wider (or, wrapped, taller) than their rectangle, visible children that
// lie outside their visible parent (a scroll area's content excepted), shadows their parent
// cuts into hard bands, and scroll bars shown while the content fits.
std::vector<std::string> layoutFindings(const QWidget* root);

// Every control under `root` the keyboard reaches, focused and not: somewhere on its outline
// (the band 16 pixels round it and its own outermost 2) the two pictures must differ by 3:1 or
// more.
// The window must be active; the focus is given back to what had it.
std::vector<std::string> focusFindings(QWidget* root);

// The findings one a line, for a test's expectation ("" when there are none).
std::string lines(const std::vector<std::string>& findings);

// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace orlune::testsupport
