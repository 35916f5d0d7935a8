#include "shell/form_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "display/design_texts.h"
#include "display/offscreen_controls.h"
#include "shell/box_fit.h"
#include "drives/drive_list.h"
#include "shell/etched_frame.h"
#include "shell/sunken_box_style.h"

namespace mirelt {

QWidget* TextBox::widget() const {
    return line ? static_cast<QWidget*>(line) : static_cast<QWidget*>(multi);
}

namespace {

QColor qcolor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QFont form_font(double points, bool bold = false) {
    QFont f(japanese_ui_font_family());
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void set_colors(QWidget* w, Rgb background, Rgb text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, qcolor(background));
    p.setColor(QPalette::Window, qcolor(background));
    p.setColor(QPalette::Text, qcolor(text));
    p.setColor(QPalette::WindowText, qcolor(text));
    w->setPalette(p);
}

QGroupBox* make_frame(QWidget* parent, const char* name, const char* caption, Rgb caption_color) {
    auto* frame = new EtchedFrame(QString::fromUtf8(caption), parent);
    frame->setObjectName(name);
    frame->setFont(form_font(9));
    QPalette p = frame->palette();
    p.setColor(QPalette::WindowText, qcolor(caption_color));
    frame->setPalette(p);
    return frame;
}

namespace {

// One style for every result box, kept as long as the application.
QStyle* sunken_box_style() {
    static QPointer<SunkenBoxStyle> style;
    if (!style) style = new SunkenBoxStyle(qApp);
    return style;
}

}  // namespace

QLineEdit* make_line_box(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setStyle(sunken_box_style());
    // Its border and background cover it whole: a change repaints the box alone, not
    // the frame behind it.
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    box->setFont(form_font(9));
    box->setFrame(true);
    // Every box shows a result: it can be selected and copied, not typed over.
    box->setReadOnly(true);
    set_colors(box, kWhite, kBlack);
    return box;
}

// Multi-line box without scroll bars, lines centred; `wrap` breaks lines anywhere, so
// a narrow box stands its text one character per line.
QTextEdit* make_multi_box(QWidget* parent, const QString& name, bool framed, const QFont& font,
                          bool wrap) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(name);
    box->setFont(font);
    box->setAcceptRichText(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    box->document()->setDocumentMargin(0);
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(wrap ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    box->document()->setDefaultTextOption(option);
    box->setReadOnly(true);
    box->setTabChangesFocus(true);
    if (framed) {
        box->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // as the line boxes beside it
    } else {
        box->setFrameStyle(QFrame::NoFrame);
        box->setFocusPolicy(Qt::NoFocus);  // a caption, not a control
    }
    return box;
}

// Lines one em apart: the eight characters of Text9 fit its 1812 twips as they did
// with the fonts it was laid out for, where the Gothic's own spacing is taller.
void tighten_lines(QTextEdit* box) {
    QTextCursor cursor(box->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(QFontMetrics(box->font()).ascent() + QFontMetrics(box->font()).descent(),
                         QTextBlockFormat::FixedHeight);
    format.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(format);
}

// The drive list first, then the boxes top to bottom, frame by frame.
void set_tab_order(const FormWidgets& w) {
    QWidget* previous = w.drive2;
    for (int n : {10, 1, 2, 3, 4, 5, 11, 12, 8, 7, 13, 6, 14}) {
        QWidget::setTabOrder(previous, w.text[n].widget());
        previous = w.text[n].widget();
    }
}

PictureBox* make_picture(QWidget* parent, int n, double tpp) {
    const PictureLook look = picture_look(n);
    auto* box = new PictureBox(
        look.background, look.bordered ? BorderStyle::flat_single : BorderStyle::none, parent, tpp);
    box->setObjectName(QString("Picture%1").arg(n));
    box->surface().set_persistent(look.persistent);
    box->surface().set_fore_color(look.fore);
    box->surface().set_font_size(look.font_points);
    return box;
}

}  // namespace

FormWidgets build_form_widgets(QWidget* client, double tpp) {
    FormWidgets w;
    w.frame[1] = make_frame(client, "Frame1", "ドライブ", kWhite);
    w.frame[4] = make_frame(client, "Frame4", "File/Path Name", kYellow);
    w.frame[2] = make_frame(client, "Frame2", "Drive Infomation-1", kYellow);
    w.frame[3] = make_frame(client, "Frame3", "Drive Infomation-2", kYellow);
    w.frame[5] = make_frame(client, "Frame5", kFrame5DesignCaption, kYellow);

    for (int n : {1, 2, 3, 5}) w.picture[n] = make_picture(client, n, tpp);
    for (int n : {4, 6, 7}) w.picture[n] = make_picture(w.frame[5], n, tpp);

    w.drive2 = new DriveList(w.frame[1]);
    w.drive2->setObjectName("Drive2");
    w.drive2->setFont(form_font(9));

    for (int n : {1, 2, 3, 4, 5, 11})
        w.text[n].line = make_line_box(w.frame[2], QString("Text%1").arg(n));
    for (int n : {8, 7, 13, 6, 14})
        w.text[n].line = make_line_box(w.frame[3], QString("Text%1").arg(n));
    w.text[10].line = make_line_box(w.frame[4], "Text10");
    w.text[10].line->setAlignment(Qt::AlignHCenter);
    w.text[12].multi = make_multi_box(w.frame[2], "Text12", true, form_font(9), false);
    set_colors(w.text[12].multi, kWhite, kBlack);

    w.text[9].multi = make_multi_box(client, "Text9", false, form_font(10.2, true), true);
    w.text[9].multi->setPlainText(QString::fromUtf8(kText9Caption));
    tighten_lines(w.text[9].multi);
    set_colors(w.text[9].multi, kTeal, kYellow);

    w.text[15].multi = make_multi_box(w.frame[5], "Text15", false, form_font(9), false);
    w.text[15].multi->setPlainText(QString::fromUtf8(kText15Caption));
    set_colors(w.text[15].multi, kTeal, kWhite);
    w.text[15].multi->hide();
    set_tab_order(w);
    return w;
}

QWidget* form_widget(const FormWidgets& w, const std::string& name) {
    auto number = [&](const char* prefix) -> int {
        const std::size_t len = std::char_traits<char>::length(prefix);
        if (name.compare(0, len, prefix) != 0) return -1;
        try {
            return std::stoi(name.substr(len));
        } catch (...) {
            return -1;
        }
    };
    if (name == "Drive2") return w.drive2;
    if (int n = number("Picture"); n >= 1 && n <= 7) return w.picture[n];
    if (int n = number("Text"); n >= 1 && n <= 15) return w.text[n].widget();
    if (int n = number("Frame"); n >= 1 && n <= 5) return w.frame[n];
    return nullptr;
}

void apply_layout(const FormWidgets& w, const WindowLayout& layout, double tpp) {
    for (const auto& [name, p] : layout.controls) {
        QWidget* widget = form_widget(w, name);
        if (!widget) continue;
        if (auto* picture = dynamic_cast<PictureBox*>(widget)) {
            picture->set_geometry_twips(p.left, p.top, p.width, p.height);
        } else {
            widget->setGeometry(twips_to_pixels(p.left, tpp), twips_to_pixels(p.top, tpp),
                                twips_to_pixels(p.width, tpp), twips_to_pixels(p.height, tpp));
        }
        if (name != "Text15") widget->setVisible(p.visible);
    }
    fit_result_boxes(w);
}

}  // namespace mirelt
