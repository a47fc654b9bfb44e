#include "app/program_resources.h"

#include <QFile>

// The program's resources live in a static library: nothing else would pull them in.
static void load_program_resources() {
    Q_INIT_RESOURCE(resources);
}

namespace lorevane::app {

text::Bytes placeholder_picture() {
    load_program_resources();
    QFile file(":/placeholder.png");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return text::Bytes(bytes.begin(), bytes.end());
}

QIcon program_icon() {
    load_program_resources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon-32.png"));
    icon.addFile(QStringLiteral(":/icon-256.png"));
    return icon;
}

}  // namespace lorevane::app
