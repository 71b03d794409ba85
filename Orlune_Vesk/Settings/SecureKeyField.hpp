#pragma once

#include <QLineEdit>

namespace orlune {

// The masked field an API key is typed or pasted into. To assistive technology it is a
// "password text" with its name, states and focus, and nothing of its text: no text interface,
// so no event and no read carries a character of the key (Qt's own line edit hides the text
// from reads, but its change events carry every typed, pasted, cut and cleared character, and
// its accessibility bridge hands them to every listener on the bus). No completion, prediction
// or copy of what is typed. GUI thread.
class SecureKeyField final : public QLineEdit {
    Q_OBJECT

public:
    explicit SecureKeyField(QWidget* parent = nullptr);
};

} // namespace orlune
