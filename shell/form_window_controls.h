#pragma once

// Form1's controls as the painters and the statistics see them.

#include "display/window_controls.h"
#include "shell/form_widgets.h"

namespace mirelt {

class FormWindowControls : public WindowControls {
  public:
    FormWindowControls(const FormWidgets& widgets, int screen_height_twips)
        : w_(widgets), screen_height_twips_(screen_height_twips) {}

    Surface& picture(int n) override { return picture_box(n).surface(); }
    PictureBox& picture_box(int n);
    void set_text(int n, const std::string& text) override;
    std::string text(int n) const override;
    void set_frame5_caption(const std::string& caption) override;
    std::string frame5_caption() const override;
    void set_text15_visible(bool visible) override;
    int screen_height_twips() const override { return screen_height_twips_; }

  private:
    const TextBox& box(int n) const;

    const FormWidgets& w_;
    int screen_height_twips_;
};

}  // namespace mirelt
