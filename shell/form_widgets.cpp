/*
 * Builds the window's controls and later places them from a layout in twips. Building creates the
 * frames first, then the pictures, drive list and text boxes inside them, and records each pointer
 * in FormWidgets under the control's own number; the tables in display/controls.h decide parents,
 * kinds and tab turns. Placing looks the controls up by name, sets their geometry and only then
 * fits the fonts, because fitting measures the boxes as they stand. A FormWidgets must therefore
 * come from the builder before it is laid out.
 */
#include "shell/form_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <vector>

#include "display/controls.h"
#include "display/design_texts.h"
#include "display/etched_frame.h"
#include "display/offscreen_controls.h"
#include "drives/drive_list.h"
#include "shell/box_fit.h"
#include "shell/sunken_box_style.h"

namespace mirelt {

// The builder sets exactly one of the two pointers, by the box's kind; a TextBox not yet built
// gives null.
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

// Sets the base and window roles alike, so the colours hold whichever pair the widget paints with.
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
    // A widget does not own the style it is given, so the application is made its parent. The
    // QPointer turns null when that parent deletes it, and the next call makes a new one instead
    // of returning a dangling pointer.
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
    // Two settings work together: this one chooses whether lines end at the widget's width, the
    // text option below where a break may fall. WrapAnywhere allows it between any two characters,
    // even inside a word.
    box->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // text_room() in box_fit.cpp counts the whole inside of the frame as room for text, which
    // holds only without a margin.
    box->document()->setDocumentMargin(0);
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(wrap ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    box->document()->setDefaultTextOption(option);
    box->setReadOnly(true);
    // Tab moves on to the next control, so the box does not interrupt the chain made by
    // set_tab_order().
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
    // The format is merged into the blocks the document has now, and the height is taken from the
    // current font, so the text and font must be set first.
    QTextCursor cursor(box->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(QFontMetrics(box->font()).ascent() + QFontMetrics(box->font()).descent(),
                         QTextBlockFormat::FixedHeight);
    format.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(format);
}

// The drive list first, then the boxes in their turns.
void set_tab_order(const FormWidgets& w) {
    // Boxes whose turn is not above 0 are left out of the chain. The pointers refer to rows of
    // kTextBoxes itself, not to copies.
    std::vector<const TextBoxRow*> turns;
    for (const TextBoxRow& box : kTextBoxes)
        if (box.tab > 0) turns.push_back(&box);
    std::sort(turns.begin(), turns.end(),
              [](const TextBoxRow* a, const TextBoxRow* b) { return a->tab < b->tab; });
    QWidget* previous = w.drive2;
    // setTabOrder() puts its second widget right after its first, so the chain is made pair by
    // pair in rising order: turns 3, 1, 2 become drive list, 1, 2, 3.
    for (const TextBoxRow* box : turns) {
        QWidget* next = w.text[static_cast<std::size_t>(box->number)].widget();
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

// Frame number 0 stands for the client area itself; any other frame must already be built, or the
// control would get a null parent.
QWidget* holder(const FormWidgets& w, QWidget* client, int frame) {
    return frame == 0 ? client : w.frame[static_cast<std::size_t>(frame)];
}

// A name that is not in the table gives 0, which holder() takes as the client area.
int holder_of(const std::string& name) {
    for (const ControlRow& c : kOtherControls)
        if (name == c.name) return c.frame;
    return 0;
}

// A caption taller than wide (Text9) stands its words one character per line, bold and
// yellow; the others (Text15) are one white line.
QTextEdit* make_caption(QWidget* parent, const QString& name, const TextBoxRow& box) {
    const bool vertical = box.place.height > box.place.width;
    QTextEdit* caption =
        make_multi_box(parent, name, false, form_font(vertical ? 10.2 : 9, vertical), vertical);
    caption->setPlainText(QString::fromUtf8(box.label));
    if (vertical) tighten_lines(caption);
    set_colors(caption, kTeal, vertical ? kYellow : kWhite);
    return caption;
}

// The picture is given the twips per pixel here because apply_layout() passes it its place in
// twips, not pixels.
PictureBox* make_picture(QWidget* parent, int n, double tpp) {
    const PictureLook look = picture_look(n);
    auto* box = new PictureBox(
        look.background, look.bordered ? BorderStyle::flat_single : BorderStyle::none, parent, tpp);
    box->setObjectName(QString("Picture%1").arg(n));
    box->surface().set_persistent(look.persistent);
    box->surface().set_fore_color(look.fore);
    box->surface().set_font_size(look.font_points);
    if (look.box_face) box->surface().use_box_face();
    return box;
}

}  // namespace

FormWidgets build_form_widgets(QWidget* client, double tpp) {
    // The frames come first since holder() reads them from w. Element 0 of each array stays empty,
    // so that a control's number is its index.
    FormWidgets w;
    w.frame[1] = make_frame(client, "Frame1", "ドライブ", kWhite);
    w.frame[4] = make_frame(client, "Frame4", "File/Path Name", kYellow);
    w.frame[2] = make_frame(client, "Frame2", "Drive Infomation-1", kYellow);
    w.frame[3] = make_frame(client, "Frame3", "Drive Infomation-2", kYellow);
    w.frame[5] = make_frame(client, "Frame5", kFrame5DesignCaption, kYellow);

    for (int n = 1; n < static_cast<int>(w.picture.size()); ++n) {
        const int frame = holder_of("Picture" + std::to_string(n));
        w.picture[static_cast<std::size_t>(n)] = make_picture(holder(w, client, frame), n, tpp);
    }

    w.drive2 = new DriveList(w.frame[1]);
    w.drive2->setObjectName("Drive2");
    w.drive2->setFont(form_font(9));

    for (const TextBoxRow& box : kTextBoxes) {
        TextBox& t = w.text[static_cast<std::size_t>(box.number)];
        QWidget* parent = holder(w, client, box.frame);
        const QString name = QString::fromStdString(text_box_name(box.number));
        switch (box.kind) {
            case BoxKind::line:
                t.line = make_line_box(parent, name);
                break;
            case BoxKind::lines:
                t.multi = make_multi_box(parent, name, true, form_font(9), false);
                set_colors(t.multi, kWhite, kBlack);
                break;
            case BoxKind::caption:
                t.multi = make_caption(parent, name, box);
                break;
        }
    }
    // Needs Text10 to be a single-line box, and the next line needs Text15 not to be one;
    // otherwise the pointer used would be null.
    w.text[10].line->setAlignment(Qt::AlignHCenter);
    w.text[15].multi->hide();  // until a histogram is drawn
    // Runs last because it needs the drive list and every box that has a turn.
    set_tab_order(w);
    return w;
}

// Gives null for a name that matches no control. "Text12" fails the "Picture" prefix with -1, then
// yields 12 under "Text"; the ranges keep out the empty element 0 and any index past the array.
QWidget* form_widget(const FormWidgets& w, const std::string& name) {
    auto number = [&](const char* prefix) -> int {
        const std::size_t len = std::char_traits<char>::length(prefix);
        if (name.compare(0, len, prefix) != 0) return -1;
        // stoi throws when no digits follow the prefix, or too many for an int; both count as no
        // match.
        try {
            return std::stoi(name.substr(len));
        } catch (...) {
            return -1;
        }
    };
    if (name == "Drive2") return w.drive2;
    if (int n = number("Picture"); n >= 1 && n <= 7) return w.picture[n];
    if (int n = number("Text"); n >= 1 && n <= kTextBoxCount) return w.text[n].widget();
    if (int n = number("Frame"); n >= 1 && n <= 5) return w.frame[n];
    return nullptr;
}

// May be run again with another layout: geometry, growing place and font sizes are all worked out
// anew. Widgets other than pictures take pixels, so at 15 twips per pixel a width of 1800 becomes
// 120.
void apply_layout(FormWidgets& w, const WindowLayout& layout, double tpp) {
    for (const auto& [name, p] : layout.controls) {
        QWidget* widget = form_widget(w, name);
        if (!widget) continue;
        if (auto* picture = dynamic_cast<PictureBox*>(widget)) {
            picture->set_geometry_twips(p.left, p.top, p.width, p.height);
        } else {
            widget->setGeometry(twips_to_pixels(p.left, tpp), twips_to_pixels(p.top, tpp),
                                twips_to_pixels(p.width, tpp), twips_to_pixels(p.height, tpp));
        }
        // Text15 keeps its present state, as set_text15_visible() shows and hides it; following
        // the layout here could bring it up with no histogram drawn.
        if (name != "Text15") widget->setVisible(p.visible);
        // Read back after the box is placed, so it is the design place even if the box had grown.
        // fit_frame() returns the box to it before measuring, so it must be set before the fitting
        // below.
        if (widget == w.text[kGrowingBox].widget())
            w.grower = {widget->geometry(), twips_to_pixels(kGrowingBoxLeftmost, tpp)};
    }
    fit_result_boxes(w);
    // The histogram's "/ﾚﾝｼﾞ" keeps a pixel each side clear, off the x labels beside it.
    QTextEdit* range = w.text[15].multi;
    // Starts from 9 points rather than the present size, so a wider box can get its larger font
    // back.
    const double points =
        fitting_point_size(form_font(9), range->toPlainText().trimmed(), range->width() - 2);
    if (points != range->font().pointSizeF()) range->setFont(form_font(points));
}

}  // namespace mirelt
