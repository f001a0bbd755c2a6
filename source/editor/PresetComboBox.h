#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace olva
{
/** The preset selector: a combo box that lets its owner rebuild the items
    just before the popup opens, by mouse or by keyboard. */
class PresetComboBox : public juce::ComboBox
{
public:
    std::function<void()> onBeforePopup;

    void showPopup() override
    {
        if (onBeforePopup)
            onBeforePopup();

        juce::ComboBox::showPopup();
    }
};
}
