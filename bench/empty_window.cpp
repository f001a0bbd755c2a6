// A JUCE app that shows one empty window of Olva's size and does nothing else. bench/app_cost
// measures it beside Olva: what it costs while idle is what any JUCE 7.0.5 window costs.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyWindow : public juce::DocumentWindow
{
public:
    EmptyWindow() : DocumentWindow ("empty window", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        auto* content = new juce::Component();
        content->setSize (660, 213);
        setContentOwned (content, true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class EmptyWindowApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "empty window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }

    void initialise (const juce::String&) override { window = std::make_unique<EmptyWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<EmptyWindow> window;
};
}

START_JUCE_APPLICATION (EmptyWindowApp)
