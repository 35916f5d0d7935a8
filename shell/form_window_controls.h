#pragma once

// Form1's controls as the painters and the statistics see them.

#include "display/window_controls.h"
#include "shell/form_widgets.h"

namespace mirelt {

class PathBox;

class FormWindowControls : public WindowControls {
  public:
    FormWindowControls(const FormWidgets& widgets, int screen_height_twips);

    Surface& picture(int n) override { return picture_box(n).surface(); }
    PictureBox& picture_box(int n);
    void set_text(int n, const std::string& text) override;
    std::string text(int n) const override;
    void set_frame5_caption(const std::string& caption) override;
    std::string frame5_caption() const override;
    void set_text15_visible(bool visible) override;
    int screen_height_twips() const override { return screen_height_twips_; }

    // Shows the latest Text10 in its box now rather than at the next turn of the
    // event loop.
    void show_entry_box();

  private:
    const TextBox& box(int n) const;

    const FormWidgets& w_;
    int screen_height_twips_;
    // Text10 changes with every entry of a load, tens of thousands of times, and laying
    // out a line edit's text costs far more than reading the entry. The box shows the
    // latest text whenever the window can repaint (the next turn of the event loop);
    // entry_text_ is what the box holds.
    std::string entry_text_;
    bool entry_box_stale_ = false;
    PathBox* path_box_;  // owned by Text10
};

}  // namespace mirelt
