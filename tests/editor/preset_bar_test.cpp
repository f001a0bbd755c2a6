/*
 * Drives an editor's preset bar against real files in a temporary home, then checks the selector's
 * rows, the processor's parameters and current path, and what is on disk. Tests stage presets
 * through a throwaway processor, open the editor, and pick a row or call the bar's commands
 * directly. Dialogs are found on the desktop and answered by button text, with the message loop
 * pumped so that their callbacks run. Staged files get times relative to one base time, which
 * makes the newest-first order predictable. A file added behind an open editor's back is picked up
 * by opening the popup or calling refresh().
 */
#include "EditorTestAccess.h"
#include "presets/PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "TestHelpers.h"

using namespace olva;

using namespace olva::test;

namespace
{
/** An editor in a HOME of its own, with helpers to put preset files in its folder. */
struct PresetFixture : ::testing::Test
{
    // Declaration order matters: folder is computed from home, and destruction runs in reverse, so
    // the editor goes before the processor it refers to, and home goes last.
    ScopedTemporaryHome home;
    juce::File folder = home.documents().getChildFile ("olva presets");
    std::unique_ptr<OlvaAudioProcessor> processor = std::make_unique<OlvaAudioProcessor>();
    std::unique_ptr<OlvaAudioProcessorEditor> editor;
    // One hour back, so that a preset staged at minute 9 is still 51 minutes older than a file the
    // test saves now. The order then does not depend on how fast the test runs.
    juce::Time baseTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    // An alert is a desktop window and can outlast its editor, so it is closed here before the
    // next test searches the desktop for one.
    void TearDown() override
    {
        closeAlerts();
        editor.reset();
    }

    // Needs openEditor() first: the pointer is null before that call and again after
    // editor.reset().
    EditorTestAccess access() { return { *editor }; }

    void openEditor() { editor = std::make_unique<OlvaAudioProcessorEditor> (*processor); }

    /** Writes a preset holding the state of a processor changed by setup, modified minute minutes after baseTime. */
    juce::File writePreset (const juce::File& file, int minute, std::function<void (OlvaAudioProcessor&)> setup = {})
    {
        // A separate processor supplies the state, so staging a preset leaves the fixture's own
        // processor at its defaults.
        OlvaAudioProcessor source;
        if (setup)
            setup (source);

        juce::MemoryBlock block;
        source.getStateInformation (block);
        // The preset folder does not exist until something asks for it, and one test writes into a
        // subfolder.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        // Set after the write, which stamps the file with the present time. A negative minute
        // makes the file older than baseTime.
        file.setLastModificationTime (baseTime + juce::RelativeTime::minutes (minute));
        return file;
    }

    juce::StringArray listedNames()
    {
        juce::StringArray names;
        auto& box = access().presetBar().selector;

        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Ids count from 1 in row order because a ComboBox uses 0 for "nothing selected".
            // Tests rely on this when they treat an id as a position.
            EXPECT_EQ (box.getItemId (i), i + 1);
            names.add (box.getItemText (i));
        }

        return names;
    }

    // Returns 0 for a name that is not listed, so choose() with such a name would clear the
    // selection instead of picking a row.
    int idOf (const juce::String& name)
    {
        auto& box = access().presetBar().selector;

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                return box.getItemId (i);

        return 0;
    }

    // The notification is synchronous, so the load is finished when this returns. A ComboBox sends
    // none when the id is already the selected one.
    void choose (const juce::String& name) { access().presetBar().selector.setSelectedId (idOf (name), juce::sendNotificationSync); }

    // Opening the popup makes the bar rebuild its list from the folder. The menu itself is not
    // needed, so it is dismissed at once and the pump lets it finish closing.
    void openPopup()
    {
        access().presetBar().selector.showPopup();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (20);
    }

    // Looks through the desktop's windows from the highest index down; null means that no alert is
    // open.
    static juce::AlertWindow* openAlert()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                return alert;

        return nullptr;
    }

    static void answer (const juce::String& button)
    {
        // A failed ASSERT leaves only this helper, so the calling test goes on after the failure
        // is recorded.
        ASSERT_NE (openAlert(), nullptr);
        // The click only ends the modal state. The callback that acts on the answer runs from the
        // message loop, hence the pump.
        openAlert()->triggerButtonClick (button);
        pumpMessages (50);
    }

    static void closeAlerts()
    {
        // Without the pump the dismissed alert would still be on the desktop, and the loop would
        // find the same one again.
        while (auto* alert = openAlert())
        {
            alert->exitModalState (0);
            pumpMessages (20);
        }
    }
};

// For the delete dialogs only, since the title is fixed here. The message is read through
// getDescription(), which joins title and text with a full stop and a space.
void expectAlert (juce::MessageBoxIconType icon, const juce::String& message, const juce::StringArray& buttons)
{
    auto* alert = PresetFixture::openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Preset loeschen");
    EXPECT_EQ (alert->getDescription(), "Preset loeschen. " + message);
    EXPECT_EQ (alert->getAlertType(), icon);
    ASSERT_EQ (alert->getNumButtons(), buttons.size());

    // Collected in child order, so the comparison checks the order of the buttons as well as their
    // texts.
    juce::StringArray shown;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            shown.add (button->getButtonText());

    EXPECT_EQ (shown, buttons);
}
}

TEST_F (PresetFixture, OpeningTheEditorCreatesTheFolderAndShowsPreset)
{
    // Constructing a processor must not create the folder. The first call to PresetFile::folder()
    // below does.
    ASSERT_FALSE (folder.exists());
    EXPECT_EQ (PresetFile::folder(), folder);
    EXPECT_TRUE (folder.isDirectory());

    // Removed again, so that the next check shows the editor making it too.
    folder.deleteRecursively();
    openEditor();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (access().presetBar().selector.getNumItems(), 0);
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0);
    EXPECT_EQ (access().presetBar().selector.getTextWhenNothingSelected(), "Preset");
}

TEST_F (PresetFixture, TheDocumentsFolderIsTakenFromAnAbsoluteXdgEntryOnly)
{
    // Started from a folder that holds a folder of the relative entry's name.
    const auto startedFrom = home.getFile().getChildFile ("started here");
    // With this folder in place, resolving "Docs" against the working directory would succeed.
    // Getting the default documents folder therefore shows that the relative entry is refused, not
    // just missing.
    startedFrom.getChildFile ("Docs").createDirectory();
    home.getFile().getChildFile ("My Documents").createDirectory();
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    startedFrom.setAsCurrentWorkingDirectory();

    // Only an entry that is absolute once $HOME is filled in and that names an existing folder is
    // taken. The other four cases fall back to the default.
    const struct
    {
        const char* entry;
        juce::File documents;
    } cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"", home.getFile().getChildFile ("My Documents") },
        { "XDG_DOCUMENTS_DIR=\"Docs\"", home.documents() },
        { "XDG_DOCUMENTS_DIR=\".\"", home.documents() },
        { "XDG_DOCUMENTS_DIR=\"\"", home.documents() },
        { "XDG_DOCUMENTS_DIR=\"$HOME/missing\"", home.documents() },
    };

    for (const auto& c : cases)
    {
        // create() also makes the missing .config folder. The music line written first checks that
        // the entry is found by its key, not by its position.
        home.getFile().getChildFile (".config/user-dirs.dirs").create();
        home.getFile().getChildFile (".config/user-dirs.dirs").replaceWithText (juce::String ("XDG_MUSIC_DIR=\"$HOME/Music\"\n") + c.entry + "\n");
        EXPECT_EQ (PresetFile::folder(), c.documents.getChildFile ("olva presets")) << c.entry;
    }

    previous.setAsCurrentWorkingDirectory();
    // The one folder counted is Docs itself; a preset folder made in it or beside it would raise
    // the count.
    EXPECT_EQ (startedFrom.findChildFiles (juce::File::findDirectories, true).size(), 1) << "nothing made where the app started";
}

TEST_F (PresetFixture, ListsPresetFilesNewestFirst)
{
    // Order by minute: .hidden 5, LOUD 4, C 3, B 2, A 1, a.b 0. The extension matches in either
    // case and only the last one is cut, so a.b.olva shows as a.b. The backup, the text file and
    // the preset in the subfolder have the latest minutes, so they would head the list if they
    // were let in.
    writePreset (folder.getChildFile ("A.olva"), 1);
    writePreset (folder.getChildFile ("B.olva"), 2);
    writePreset (folder.getChildFile ("C.olva"), 3);
    writePreset (folder.getChildFile ("LOUD.OLVA"), 4);
    writePreset (folder.getChildFile ("a.b.olva"), 0);
    writePreset (folder.getChildFile (".hidden.olva"), 5);
    writePreset (folder.getChildFile ("x.olva.bak"), 6);
    writePreset (folder.getChildFile ("notes.txt"), 7);
    writePreset (folder.getChildFile ("sub").getChildFile ("inner.olva"), 8);
    folder.getChildFile ("folder.olva").createDirectory();

    openEditor();
    EXPECT_EQ (listedNames(), juce::StringArray ({ ".hidden", "LOUD", "C", "B", "A", "a.b" }));
    // The file list runs parallel to the rows: index 2 is the third row, whose id is 3.
    EXPECT_EQ (access().presetFiles()[2], folder.getChildFile ("C.olva"));

    // Another program adds a file: it shows at the next popup, where its time puts it.
    writePreset (folder.getChildFile ("D.olva"), 3).setLastModificationTime (baseTime + juce::RelativeTime::seconds (150));
    // D stands at 150 seconds, which is minute 2.5, so it belongs between C at 3 and B at 2.
    openPopup();
    EXPECT_EQ (listedNames(), juce::StringArray ({ ".hidden", "LOUD", "C", "D", "B", "A", "a.b" }));
}

TEST_F (PresetFixture, RebuildKeepsTheCurrentPresetOrThePosition)
{
    const auto a = writePreset (folder.getChildFile ("A.olva"), 1);
    const auto b = writePreset (folder.getChildFile ("B.olva"), 2);
    openEditor();

    // The path changes on the processor without the selector being told; the next rebuild has to
    // pick it up and select A.
    processor->presets.takeCurrentFromState (a.getFullPathName());
    openPopup();
    EXPECT_EQ (access().presetBar().selector.getText(), "A");

    const struct
    {
        const char* name;
        juce::String current;
    } gone[] = {
        { "outside the folder", home.getFile().getChildFile ("elsewhere.olva").getFullPathName() },
        { "no longer there", folder.getChildFile ("Vanished.olva").getFullPathName() },
    };

    // A current preset that is not in the list clears the selection, but its path is kept rather
    // than forgotten.
    for (const auto& c : gone)
    {
        processor->presets.takeCurrentFromState (c.current);
        openPopup();
        EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0) << c.name;
        EXPECT_EQ (processor->presets.currentPath(), c.current) << c.name;
    }

    // With no current preset the selected position is kept, whichever file it now names.
    processor->presets.takeCurrentFromState ({});
    // The rows are B, A, so position 2 is A. New at minute 9 makes them New, B, A, and position 2
    // now reads B. No notification is sent, because loading A would set a current path and leave
    // this case.
    access().presetBar().selector.setSelectedId (2, juce::dontSendNotification);
    writePreset (folder.getChildFile ("New.olva"), 9);
    openPopup();
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 2);
    EXPECT_EQ (access().presetBar().selector.getText(), "B");
    juce::ignoreUnused (b);
}

TEST_F (PresetFixture, ChoosingAnItemLoadsIt)
{
    // The saved state carries a path of its own. After loading, the current path must be the
    // chosen file, not the one stored inside it. Sync is off so that the time control has to
    // replace the note control.
    const auto slow = writePreset (folder.getChildFile ("Slow.olva"), 1, [] (auto& p) {
        setParam (p, "time1", 1500.0f);
        setParam (p, "sync", 0.0f);
        p.presets.takeCurrentFromState ("/some/other/path.olva");
    });
    const auto broken = folder.getChildFile ("Broken.olva");
    broken.replaceWithText ("not a state block");
    broken.setLastModificationTime (baseTime + juce::RelativeTime::minutes (5));
    openEditor();

    choose ("Slow");
    EXPECT_EQ (getParam (*processor, "time1"), 1500.0f);
    EXPECT_EQ (processor->presets.currentPath(), slow.getFullPathName());
    EXPECT_TRUE (access().tap1().time.isVisible());   // at once, not at the next tick
    EXPECT_FALSE (access().tap1().note.isVisible());

    // Choosing the selected item again does not reload it.
    setParam (*processor, "time1", 20.0f);
    // A reload would bring back 1500, so the 20 set by hand shows whether one took place.
    choose ("Slow");
    EXPECT_EQ (getParam (*processor, "time1"), 20.0f);

    // A file that holds no state block changes no parameter but becomes the current preset.
    choose ("Broken");
    EXPECT_EQ (getParam (*processor, "time1"), 20.0f);
    EXPECT_EQ (processor->presets.currentPath(), broken.getFullPathName());
    EXPECT_EQ (access().presetBar().selector.getText(), "Broken");

    // A file that vanished since the list was built changes nothing.
    slow.deleteFile();
    // Broken is selected now, so this choice does send a notification. Slow is still listed
    // because nothing has rebuilt the list, and the load itself has to notice that the file is
    // gone.
    choose ("Slow");
    EXPECT_EQ (getParam (*processor, "time1"), 20.0f);
    EXPECT_EQ (processor->presets.currentPath(), broken.getFullPathName());
}

TEST_F (PresetFixture, SaveWritesTheStateBlockUnderAnOlvaName)
{
    openEditor();
    setParam (*processor, "fb2", 77.0f);

    // "Slow.txt" becomes "Slow.olva", which the first save wrote: that name is asked about first.
    const struct
    {
        const char* chosen;
        const char* written;
        // True when the bar itself changes the typed name and the result is already taken.
        // "slow.OLVA" already has a matching extension and is kept as typed; where file names are
        // case-sensitive it is a different file from Slow.olva.
        bool asks;
    } names[] = {
        { "Slow", "Slow.olva", false },
        { "Slow.txt", "Slow.olva", true },
        { "slow.OLVA", "slow.OLVA", false },
    };

    for (const auto& n : names)
    {
        SCOPED_TRACE (n.chosen);
        // The state includes the current path. Taking the block before the save lets the byte
        // comparison show that the file is written first and its own name recorded afterwards.
        processor->presets.takeCurrentFromState ("/before.olva");
        juce::MemoryBlock expected;
        processor->getStateInformation (expected);

        access().presetBar().saveChosenFile (folder.getChildFile (n.chosen));
        EXPECT_EQ (openAlert() != nullptr, n.asks);

        if (n.asks)
            answer ("Ersetzen");

        const auto written = folder.getChildFile (n.written);

        juce::MemoryBlock content;
        ASSERT_TRUE (written.loadFileAsData (content));
        EXPECT_EQ (content, expected);   // the path that was current before the save
        EXPECT_EQ (processor->presets.currentPath(), written.getFullPathName());
        EXPECT_EQ (access().presetBar().selector.getText(), written.getFileNameWithoutExtension());
    }

    EXPECT_FALSE (folder.getChildFile ("Slow.txt").exists());

    for (auto* name : { "Slow.olva", "slow.OLVA" })   // as if saved a while ago
        folder.getChildFile (name).setLastModificationTime (baseTime);

    // Saving over an older preset replaces it and moves it to the top.
    writePreset (folder.getChildFile ("Old.olva"), -30);
    // Old is 90 minutes old, behind the two files set back to one hour, so its move to the first
    // row comes from the save alone.
    access().presetBar().refresh();
    setParam (*processor, "fb2", 11.0f);
    // The full name was chosen, so no question comes up and the file is replaced at once.
    access().presetBar().saveChosenFile (folder.getChildFile ("Old.olva"));
    EXPECT_EQ (listedNames()[0], "Old");
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 1);

    // A fresh processor reads the file back, since the fixture's own already holds 11 and would
    // prove nothing.
    OlvaAudioProcessor reloaded;
    juce::MemoryBlock content;
    folder.getChildFile ("Old.olva").loadFileAsData (content);
    reloaded.setStateInformation (content.getData(), (int) content.getSize());
    EXPECT_EQ (getParam (reloaded, "fb2"), 11.0f);

    // Saving elsewhere makes that file current while the selector shows "Preset".
    const auto elsewhere = home.getFile().getChildFile ("Elsewhere.olva");
    access().presetBar().saveChosenFile (elsewhere);
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_EQ (processor->presets.currentPath(), elsewhere.getFullPathName());
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0);
    // A rebuild keeps the old position only when there is no current path. Here there is one,
    // outside the folder, so the selection must stay empty.
    openPopup();
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0);

    // A cancelled chooser does nothing.
    const auto filesBefore = folder.findChildFiles (juce::File::findFiles, false).size();
    // A cancelled JUCE chooser reports an empty File, which is what is passed here.
    access().presetBar().saveChosenFile ({});
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), filesBefore);
    EXPECT_EQ (processor->presets.currentPath(), elsewhere.getFullPathName());
}

TEST_F (PresetFixture, OnlyRegularFilesWithTextNamesAreListedAndLoaded)
{
    const auto good = writePreset (folder.getChildFile ("Good.olva"), 1, [] (auto& p) { setParam (p, "fb1", 7.0f); });

    // Names that are not UTF-8 (any file, not only presets), a FIFO and a folder named like presets.
    for (const auto* name : { "a\xf0\x62.olva", "\xff\xfe.olva", "notes-\xe9.txt" })
    {
        // Built from raw bytes and opened with POSIX calls, because a juce::String holds Unicode
        // text and could not carry these names unchanged.
        const auto path = folder.getFullPathName().toStdString() + "/" + name;
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (descriptor, 0) << name;
        ::close (descriptor);
    }

    const auto pipe = folder.getChildFile ("Pipe.olva");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    folder.getChildFile ("Folder.olva").createDirectory();

    openEditor();
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Good" }));

    // The Load command refuses the FIFO at once instead of waiting for a writer.
    access().presetBar().loadChosenFile (pipe);
    EXPECT_EQ (processor->presets.currentPath(), "");
    // The value of an untouched processor; loading Good would have made it 7.
    EXPECT_EQ (getParam (*processor, "fb1"), 50.0f);

    choose ("Good");
    EXPECT_EQ (getParam (*processor, "fb1"), 7.0f);
}

TEST_F (PresetFixture, SaveAsksBeforeReplacingAPresetNamedWithoutItsExtension)
{
    const auto keep = writePreset (folder.getChildFile ("Keep.olva"), 1);
    const auto before = PresetFile::read (keep);
    openEditor();
    setParam (*processor, "fb1", 3.0f);

    // The bar completes this to Keep.olva, a name that was not typed and is already in use, so it
    // has to ask.
    access().presetBar().saveChosenFile (folder.getChildFile ("Keep"));
    // Valid only until answer() closes the alert, so it is not used after that.
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Preset speichern");
    EXPECT_EQ (alert->getDescription(), "Preset speichern. Preset \"Keep\" gibt es schon. Ersetzen?");

    answer ("Abbrechen");
    // Declining leaves both the bytes and the current path alone. Nothing was loaded in this test,
    // so the path is still empty.
    EXPECT_EQ (PresetFile::read (keep), before);
    EXPECT_EQ (processor->presets.currentPath(), "");

    access().presetBar().saveChosenFile (folder.getChildFile ("Keep"));
    answer ("Ersetzen");
    OlvaAudioProcessor reloaded;
    const auto after = PresetFile::read (keep);
    ASSERT_TRUE (after.has_value());
    reloaded.setStateInformation (after->getData(), (int) after->getSize());
    EXPECT_EQ (getParam (reloaded, "fb1"), 3.0f);
    EXPECT_EQ (processor->presets.currentPath(), keep.getFullPathName());
}

TEST_F (PresetFixture, AFailedSaveKeepsTheOldFileAndRecordsNothing)
{
    const auto keep = writePreset (folder.getChildFile ("Keep.olva"), 1);
    const auto before = PresetFile::read (keep);
    openEditor();
    // With Keep current, a path wrongly recorded by a failed save would show up as a change.
    processor->presets.takeCurrentFromState (keep.getFullPathName());

    const auto aFile = home.getFile().getChildFile ("plain-file");
    aFile.replaceWithText ("x");

    // Each target cannot be written: a folder where the file should go, a folder that is a file,
    // a name longer than the file system takes.
    const juce::File targets[] = {
        aFile.getChildFile ("Inside.olva"),
        folder.getChildFile ("No such folder").getChildFile ("X.olva"),
        folder.getChildFile (juce::String::repeatedString ("n", 300) + ".olva"),
    };

    // In list order: the parent is a plain file, the parent does not exist, and a name of 305
    // characters is over the usual limit of 255 bytes.
    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        access().presetBar().saveChosenFile (target);
        EXPECT_EQ (openAlert(), nullptr);   // silent, as before
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (processor->presets.currentPath(), keep.getFullPathName());   // nothing recorded
    }

    // A disk that fills up while the preset is written.
    {
        // The braces end the limit before the checks below read the folder.
        const ScopedFileSizeLimit fullDisk (100);
        // One save replaces an existing file and the other makes a new one: the first must leave
        // the old bytes, the second no partial file.
        access().presetBar().saveChosenFile (keep);
        access().presetBar().saveChosenFile (folder.getChildFile ("New.olva"));
    }

    EXPECT_FALSE (folder.getChildFile ("New.olva").exists());
    EXPECT_EQ (processor->presets.currentPath(), keep.getFullPathName());
    EXPECT_EQ (PresetFile::read (keep), before);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);   // no temporary file left
}

TEST_F (PresetFixture, SaveAndLoadOpenTheirChoosers)
{
    openEditor();

    const struct
    {
        std::function<void()> command;
        const char* title;
    } commands[] = {
        { [this] { access().presetBar().save(); }, "Preset speichern" },
        { [this] { access().presetBar().load(); }, "Preset laden" },
    };

    for (const auto& c : commands)
    {
        c.command();
        // The choosers open asynchronously, so the message loop has to run before their windows
        // can be found.
        pumpMessages (100);
        ASSERT_NE (access().presetChooser(), nullptr);

        auto found = false;
        // The dialog is recognised by its title among the desktop's windows, as its index there is
        // not fixed.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            found = found || juce::Desktop::getInstance().getComponent (i)->getName() == c.title;

        EXPECT_TRUE (found) << c.title;
    }

    editor.reset();   // the open chooser goes with its editor and calls back nothing
    // Gives a late callback the chance to run, so that any use of the deleted editor would surface
    // in this test.
    pumpMessages (50);
}

TEST_F (PresetFixture, LoadTakesAFileFromAnywhere)
{
    const auto inFolder = writePreset (folder.getChildFile ("Here.olva"), 1, [] (auto& p) { setParam (p, "pan1", 10.0f); });
    const auto outside = writePreset (home.getFile().getChildFile ("There.olva"), 2, [] (auto& p) {
        setParam (p, "pan1", 20.0f);
        setParam (p, "sync", 0.0f);
    });
    openEditor();

    access().presetBar().loadChosenFile (inFolder);
    EXPECT_EQ (getParam (*processor, "pan1"), 10.0f);
    EXPECT_EQ (access().presetBar().selector.getText(), "Here");

    access().presetBar().loadChosenFile (outside);
    EXPECT_EQ (getParam (*processor, "pan1"), 20.0f);
    EXPECT_EQ (processor->presets.currentPath(), outside.getFullPathName());
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0);
    // This file turns sync off, so the free time has to be showing as soon as the load returns.
    EXPECT_TRUE (access().tap2().time.isVisible());

    // An empty File, a missing file and a folder are no regular files, so each load stops before
    // the path changes. A regular file without a state block is different: it does become current.
    for (const auto& nothing : { juce::File(), folder.getChildFile ("Missing.olva"), folder })
    {
        access().presetBar().loadChosenFile (nothing);
        EXPECT_EQ (getParam (*processor, "pan1"), 20.0f);
        EXPECT_EQ (processor->presets.currentPath(), outside.getFullPathName());
    }
}

TEST_F (PresetFixture, DeleteAsksFirstAndRemovesTheSelectedPreset)
{
    const auto a = writePreset (folder.getChildFile ("A.olva"), 1);
    const auto b = writePreset (folder.getChildFile ("B.olva"), 2);
    openEditor();
    setParam (*processor, "time2", 42.0f);

    // Nothing is selected yet, so the command only explains itself and has no file to delete.
    access().presetBar().remove();
    expectAlert (juce::MessageBoxIconType::InfoIcon, "Bitte zuerst im Preset-Menue ein Preset auswaehlen.", { "OK" });
    answer ("OK");
    EXPECT_TRUE (a.existsAsFile() && b.existsAsFile());

    choose ("B");
    // Set again because choosing B loaded that preset's own value over it.
    setParam (*processor, "time2", 42.0f);

    // The button and the Escape key must both count as a refusal. The cast reaches keyPressed()
    // through Component, where it is public.
    for (const auto& cancel : { std::function<void()> ([] { answer ("Abbrechen"); }),
                                std::function<void()> ([] { static_cast<juce::Component*> (openAlert())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); pumpMessages (50); }) })
    {
        access().presetBar().remove();
        expectAlert (juce::MessageBoxIconType::WarningIcon, "Preset \"B\" wirklich loeschen?", { "Loeschen", "Abbrechen" });
        cancel();
        EXPECT_EQ (openAlert(), nullptr);
        EXPECT_TRUE (b.existsAsFile());
        EXPECT_EQ (access().presetBar().selector.getText(), "B");
        EXPECT_EQ (processor->presets.currentPath(), b.getFullPathName());
    }

    access().presetBar().remove();
    answer ("Loeschen");
    EXPECT_FALSE (b.exists());
    EXPECT_EQ (listedNames(), juce::StringArray ({ "A" }));
    // The path is cleared and the position is not kept: A moves up to B's old row but is neither
    // selected nor loaded.
    EXPECT_EQ (processor->presets.currentPath(), "");
    EXPECT_EQ (access().presetBar().selector.getSelectedId(), 0);
    EXPECT_EQ (getParam (*processor, "time2"), 42.0f);
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (PresetFixture, DeleteOfAFileAlreadyGoneCountsAsDone)
{
    const auto a = writePreset (folder.getChildFile ("A.olva"), 1);
    openEditor();
    choose ("A");

    access().presetBar().remove();
    a.deleteFile();   // another program was quicker
    answer ("Loeschen");

    // No failure is reported, since the file is gone as wanted. The list and the path are updated
    // as after an ordinary delete.
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (access().presetBar().selector.getNumItems(), 0);
    EXPECT_EQ (processor->presets.currentPath(), "");
}

TEST_F (PresetFixture, DeleteThatFailsSaysSoAndChangesNothing)
{
    const auto a = writePreset (folder.getChildFile ("A.olva"), 1);
    writePreset (folder.getChildFile ("Z.olva"), 2);
    openEditor();
    choose ("A");

    // A non-empty folder has taken the file's place since the list was built.
    a.deleteFile();
    // create() makes the parents too, so A.olva becomes a folder. With a file inside it, a delete
    // that is not recursive fails.
    a.getChildFile ("inside").create();

    access().presetBar().remove();
    answer ("Loeschen");
    // The callback of the first alert opens this second one, so it exists only after answer() has
    // pumped the loop.
    expectAlert (juce::MessageBoxIconType::WarningIcon, "Konnte \"A\" nicht loeschen.", { "OK" });
    answer ("OK");

    EXPECT_TRUE (a.isDirectory());
    // A rebuild would drop A, which is a folder now. That it is still listed shows that a failed
    // delete leaves the list as it was.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Z", "A" }));
    EXPECT_EQ (access().presetBar().selector.getText(), "A");
    EXPECT_EQ (processor->presets.currentPath(), a.getFullPathName());
}

TEST_F (PresetFixture, DeleteConfirmedAfterTheEditorClosedStillDeletes)
{
    const auto a = writePreset (folder.getChildFile ("A.olva"), 1);
    openEditor();
    choose ("A");

    access().presetBar().remove();
    // The alert outlives the editor, so its callback has to know the file by itself and must not
    // reach into the deleted preset bar.
    editor.reset();
    answer ("Loeschen");

    EXPECT_FALSE (a.exists());
    EXPECT_EQ (processor->presets.currentPath(), a.getFullPathName());   // nothing else is touched
}
