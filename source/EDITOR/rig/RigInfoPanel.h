// What the loaded decoder is: its name, its order and method, how many
// speakers it feeds, its latency, the design's figures, and under them in
// red why the last file was refused (the decoder above keeps playing).
// Long lines are wrapped at words; what does not fit is left out, the
// refusal last of all.
#pragma once

#include <string>
#include <vector>

#include "CView.h"

class RigInfoPanel : public CView {
public:
    struct Text {
        std::string name;     // the decoder's name, or what to show without one
        std::string summary;  // "order 3, 3D, allrad, 24 speakers"
        std::string latency;  // "latency 64 samples (1.33 ms)"
        std::string figures;  // lines of the design's figures
        std::string refusal;  // empty when the last file was taken
        bool operator==(const Text&) const = default;
    };

    explicit RigInfoPanel(const CRect& size);

    void show(const Text& text);
    const Text& shown() const { return text; }

    void draw(CDrawContext* context) override;

    // The rows of text as drawn at the last draw, top to bottom.
    const std::vector<std::string>& drawnRows() const { return rows; }

private:
    // text cut into lines that fit width in the current font.
    static std::vector<std::string> wrap(CDrawContext* context, const std::string& text,
                                         double width);

    Text text;
    std::vector<std::string> rows;
};
