#include "viewer/ui/DeviceTile.h"

#include "core/DeviceStatus.h"
#include "viewer/ViewerTexts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace ViewerTexts;

DeviceTile::DeviceTile(int n, QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("GB_DeviceName%1").arg(n));
    setToolTip(QString::number(n) + QStringLiteral("0"));
    // Light green, the caption bold, underlined and blue; the fields inside keep
    // the window's plain font.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xcc, 0xf5, 0xcc));
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    // Set explicitly, so that the caption's bold and underline don't reach them.
    QFont plain = font();
    plain.setBold(false);
    plain.setUnderline(false);
    QFont caption = plain;
    caption.setBold(true);
    caption.setUnderline(true);
    setFont(caption);
    setMinimumWidth(280);

    auto *grid = new QGridLayout(this);
    // Right to left, column 0 is the right one: the labels sit on the fields' left.
    auto addRow = [&](int row, const QString &label, QLineEdit *edit) {
        auto *l = new QLabel(label, this);
        l->setFont(plain);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(lp);
        l->setBuddy(edit);
        edit->setFont(plain);
        edit->setReadOnly(true);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->installEventFilter(this);
        grid->addWidget(edit, row, 0);
        grid->addWidget(l, row, 1);
    };
    for (int k = 1; k <= 4; ++k) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("LE_D%1_S%2").arg(n).arg(k));
        e->setToolTip(QStringLiteral("%1%2").arg(n).arg(k));
        e->setPlaceholderText(TileSensorPlaceholder);
        // The whole hint fits inside the empty field (the frame and text margins beside it).
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(TileSensorPlaceholder) + 16);
        LE_S[std::size_t(k - 1)] = e;
        addRow(k - 1, TileSensorLabel.arg(k), e);
        // Only the sensor fields lead somewhere: the hand pointer while over
        // them (set after read-only, which sets a pointer of its own).
        e->setCursor(Qt::PointingHandCursor);
    }
    LE_IP = new QLineEdit(this);
    LE_IP->setObjectName(QStringLiteral("LE_D%1_IP").arg(n));
    LE_IP->setToolTip(QString::number(n) + QStringLiteral("6"));
    LE_IP->setLayoutDirection(Qt::LeftToRight);
    // With a buddy the label reads "&&" as one ampersand: "ID&IP".
    addRow(4, TileIdIpLabel, LE_IP);
    LE_IP->setCursor(Qt::ArrowCursor);

    Button = new QPushButton(TileSettingsButton, this);
    Button->setObjectName(QStringLiteral("Button%1").arg(n));
    Button->setToolTip(QString::number(n) + QStringLiteral("0"));
    Button->setFont(plain);
    grid->addWidget(Button, 5, 0, 1, 2, Qt::AlignLeft);
    connect(Button, &QPushButton::clicked, this, [this] { emit clicked(Button); });
    hide();
}

void DeviceTile::showDevice(int device, const Device_Rec &d)
{
    // The code's first character counts devices from '1' (device 0) on, so a
    // ninth device and later keep one character: the parser reads it the same way.
    const QString code(QChar(char16_t(u'1' + device)));
    setToolTip(code + u'0');
    Button->setToolTip(code + u'0');
    for (int k = 1; k <= 4; ++k) {
        LE_S[std::size_t(k - 1)]->setToolTip(code + QChar(char16_t(u'0' + k)));
        LE_S[std::size_t(k - 1)]->setText(d.Sensor[std::size_t(k - 1)].Name);
    }
    LE_IP->setToolTip(code + u'6');
    // A device with no name, ID or address leaves its caption and field empty
    // rather than a bare "Device:" and ",".
    LE_IP->setText(!d.ID.isEmpty() && !d.IP.isEmpty() ? TileAddress(d) : d.ID + d.IP);
    setTitle(d.Name.trimmed().isEmpty() ? QString() : TileCaption(d));
    setVisible(true);
}

bool DeviceTile::eventFilter(QObject *watched, QEvent *event)
{
    // Either button: the placeholder asks for a right click, the fields are
    // clicked with the left one too.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        const auto *me = static_cast<QMouseEvent *>(event);
        if (edit && edit->rect().contains(me->position().toPoint())
            && (me->button() == Qt::LeftButton || me->button() == Qt::RightButton))
            emit clicked(edit);
    }
    return QGroupBox::eventFilter(watched, event);
}

void DeviceTile::mouseReleaseEvent(QMouseEvent *event)
{
    QGroupBox::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(this);
}
