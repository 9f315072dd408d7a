// The sample choosers: the folder they open in (never one that does not exist), the file field of the
// framework's dialog taking a typed path where several files may be chosen (a folder opens, a file is
// chosen), and that dialog typed into through its window until it answers.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "soundeditor/QVSampleChooser.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
// The openMode and canSelectFiles flags alone would ask for one file. canSelectMultipleItems makes
// this the case in which a selection in the list and a typed path both have to work.
constexpr int several = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                        juce::FileBrowserComponent::canSelectMultipleItems;

// A folder with two samples, a text file and a sub-folder with a third sample, listed in that order.
struct SampleFolder
{
    // The body can write into root because a member's initializer runs before the constructor
    // body. No step here creates sub by itself, so the fixture relies on writeSine to make the
    // parent folder of c.wav.
    SampleFolder()
    {
        writeSine (root.getChildFile ("a.wav"), 440.0, 480);
        writeSine (root.getChildFile ("b.wav"), 440.0, 480);
        // The file exists on disk, so when its typed path is refused the reason can be the "*.wav"
        // filter and not a missing file.
        root.getChildFile ("notes.txt").replaceWithText ("not a sample");
        writeSine (root.getChildFile ("sub/c.wav"), 440.0, 480);
    }

    juce::File root = makeTempDir();
};

// The browser reports a typed file through the same callback as a double-clicked one, so the files
// gathered here are the browser's answers. The other callbacks are pure virtual in the listener
// and stay empty.
struct DoubleClicks : juce::FileBrowserListener
{
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& f) override { files.add (f); }
    void browserRootChanged (const juce::File&) override {}
    juce::Array<juce::File> files;
};

// Sends the text as a user would, one key press per character and then Return. The presses go
// straight to the field's keyPressed, so neither a window nor keyboard focus is needed.
void type (juce::TextEditor& field, const juce::String& text)
{
    // Clears what the last entry left, without a change message, so the next text does not land
    // behind it.
    field.setText ({}, false);
    for (auto c : text)
        field.keyPressed (juce::KeyPress (0, juce::ModifierKeys(), c));
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

// Turns the URLs a browser answers with into files that compare with juce::File. The order is
// kept, so comparing two arrays also checks the order of the answer.
juce::Array<juce::File> filesOf (const juce::Array<juce::URL>& urls)
{
    juce::Array<juce::File> files;
    for (const auto& url : urls)
        files.add (url.getLocalFile());
    return files;
}
} // namespace

// Runs the same choices twice, with the chooser's own folder absent and then present. The folder
// last used wins if it exists, then the own folder if it exists, then home.
TEST (SampleChooser, OpensInTheLastFolderUsedElseItsOwnElseHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto own = home.getChildFile ("Desktop");
    const auto used = makeTempDir();
    // This path is never created, so it acts as a remembered folder that has since disappeared.
    const auto gone = used.getChildFile ("gone");

    own.deleteRecursively();
    EXPECT_EQ (QVSampleChooser::startFolder (used, own), used);
    EXPECT_EQ (QVSampleChooser::startFolder (gone, own), home);
    EXPECT_EQ (QVSampleChooser::startFolder (juce::File(), own), home);
    // An empty juce::File is treated like a folder that does not exist, for both arguments.
    EXPECT_EQ (QVSampleChooser::startFolder (juce::File(), juce::File()), home);

    ASSERT_TRUE (own.createDirectory());
    EXPECT_EQ (QVSampleChooser::startFolder (used, own), used);
    EXPECT_EQ (QVSampleChooser::startFolder (gone, own), own);
    EXPECT_EQ (QVSampleChooser::startFolder (juce::File(), own), own);
    own.deleteRecursively();

    // What the browser is then given is a folder, so its file field starts empty.
    QVSampleChooser::Browser browser (several, QVSampleChooser::startFolder (gone, own), nullptr);
    // Neither candidate exists at this point, so the browser is given home, and its root has to be
    // exactly that.
    EXPECT_EQ (browser.getRoot(), home);
    EXPECT_TRUE (browser.getFileField().isEmpty());
}

// One browser serves every case, so the order of the cases matters: a relative entry is resolved
// against the folder that the case before it left open.
TEST (SampleChooser, ATypedFolderOpensAndATypedFileIsChosenWhereSeveralMayBe)
{
    SampleFolder folder;
    const juce::WildcardFileFilter wavs ("*.wav", {}, {});
    QVSampleChooser::Browser browser (several, folder.root, &wavs);
    browser.setBounds (0, 0, 600, 400);
    DoubleClicks chosen;
    browser.addListener (&chosen);
    auto& field = browser.getFileField();
    // A read-only field would ignore the typed keys and each case would then fail for the wrong
    // reason, so the test stops here.
    ASSERT_FALSE (field.isReadOnly());

    struct Case
    {
        const char* name;
        juce::String typed;
        juce::File root;   // shown after Return
        juce::File chosen; // answered with, or none
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Gives the "~" case a real file, so that the entry has to be expanded to the home folder to
    // find it.
    writeSine (home.getChildFile ("Samples/home.wav"), 440.0, 480);

    // "c.wav" is found because the case before it opened sub. The last two cases are refused, and
    // they expect home's Samples folder because a refused entry leaves the root where the "~" case
    // put it.
    const Case cases[] = {
        { "a folder under the one shown", "sub", folder.root.getChildFile ("sub"), {} },
        { "a file under the one shown", "c.wav", folder.root.getChildFile ("sub"),
          folder.root.getChildFile ("sub/c.wav") },
        { "an absolute folder", folder.root.getFullPathName(), folder.root, {} },
        { "an absolute file", folder.root.getChildFile ("b.wav").getFullPathName(), folder.root,
          folder.root.getChildFile ("b.wav") },
        { "a file from home", "~/Samples/home.wav", home.getChildFile ("Samples"),
          home.getChildFile ("Samples/home.wav") },
        { "a missing file: nothing",
          folder.root.getChildFile ("missing.wav").getFullPathName(),
          home.getChildFile ("Samples"),
          {} },
        { "a file that is no sample: nothing",
          folder.root.getChildFile ("notes.txt").getFullPathName(),
          home.getChildFile ("Samples"),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The listener gathers over the whole test, so it is emptied to count this case's answer
        // alone.
        chosen.files.clear();
        type (field, c.typed);
        pumpMessages();

        EXPECT_EQ (browser.getRoot(), c.root);

        // An empty File in the table means that no answer is expected.
        if (c.chosen == juce::File())
        {
            EXPECT_TRUE (chosen.files.isEmpty());
            continue;
        }

        // Exactly one: a file announced twice fails here, and so does an empty answer, before
        // element 0 is read.
        ASSERT_EQ (chosen.files.size(), 1);
        EXPECT_EQ (chosen.files[0], c.chosen);
        // The answer has to be the same by both routes, the listener's callback and the browser's
        // own getChosen.
        EXPECT_EQ (filesOf (browser.getChosen()), juce::Array<juce::File>{ c.chosen });
    }

    // The listener is declared after the browser and is therefore destroyed first. Without this
    // call the browser would be left holding a pointer to it.
    browser.removeListener (&chosen);
}

TEST (SampleChooser, SeveralFilesSelectedInTheListAreTheAnswerAndOneLeavesTheFieldToType)
{
    SampleFolder folder;
    const juce::WildcardFileFilter wavs ("*.wav", {}, {});
    QVSampleChooser::Browser browser (several, folder.root, &wavs);
    browser.setBounds (0, 0, 600, 400);

    juce::ListBox* list = nullptr;
    // The list is looked up by type among the browser's direct children. The assertion below stops
    // the test if none is a ListBox.
    for (auto* child : browser.getChildren())
        if (auto* l = dynamic_cast<juce::ListBox*> (child))
            list = l;
    ASSERT_NE (list, nullptr);

    // The folder is read on a thread of the browser's own: the sub-folder and the two samples.
    ASSERT_TRUE (runMessageLoopUntil (
        [list] { return list->getModel() != nullptr && list->getModel()->getNumRows() == 3; }));
    // A ListBox ignores a selection beyond the row count it last took from its model, so it has to
    // read the new count before any row is selected.
    list->updateContent();

    list->selectRow (0);
    // The last argument is deselectOthersFirst. Passing false adds row 1 (b.wav) to row 0 (a.wav)
    // instead of replacing it.
    list->selectRow (1, false, false);

    EXPECT_TRUE (browser.getFileField().isReadOnly());
    EXPECT_EQ (
        filesOf (browser.getChosen()),
        (juce::Array<juce::File>{ folder.root.getChildFile ("a.wav"), folder.root.getChildFile ("b.wav") }));

    // With the default arguments the other rows are deselected first, so one file remains and the
    // field takes typing again.
    list->selectRow (1);
    EXPECT_FALSE (browser.getFileField().isReadOnly());
    EXPECT_EQ (filesOf (browser.getChosen()), juce::Array<juce::File>{ folder.root.getChildFile ("b.wav") });
}

namespace
{
// Ends in checksPassed and never returns to its caller. The inner block closes before that call,
// so the chooser and the sample folder are destroyed while the function is still running.
[[noreturn]] void typedPathAnswersTheDialog()
{
    ignoreXErrors();
    {
        SampleFolder folder;
        const auto sample = folder.root.getChildFile ("sub/c.wav");
        // The optional tells "not answered yet" from an answer with no files. It is declared
        // before the chooser, so it outlives the callback that writes to it.
        std::optional<juce::Array<juce::URL>> answer;

        // Opened on a folder that does not exist, for several files, as the map's menu opens it.
        QVSampleChooser chooser ("PLEASE SELECT SOUNDS...", folder.root.getChildFile ("gone"), "*.wav", true);
        chooser.launch ([&answer] (const juce::Array<juce::URL>& urls) { answer = urls; }, true);
        auto* dialog = chooser.getDialog();
        require (dialog != nullptr && chooser.getBrowser() != nullptr, "the framework's dialog opens");
        // The keys are sent through the dialog's peer further down, so waiting for visibility
        // alone would not be enough.
        require (
            runMessageLoopUntil ([dialog] { return dialog->isShowing() && dialog->getPeer() != nullptr; }),
            "it shows");
        require (chooser.getBrowser()->getRoot().isDirectory(), "in a folder that exists");

        auto& field = chooser.getBrowser()->getFileField();
        // A peer hands key presses to the component that has the keyboard focus. Typing before the
        // focus arrives would send the path elsewhere.
        field.grabKeyboardFocus();
        require (runMessageLoopUntil ([&field] { return field.hasKeyboardFocus (false); }),
                 "the field has the keys");

        auto* peer = dialog->getPeer();
        // Unlike type() above, this enters through the window, so the route from the window to the
        // focused field is tested as well.
        for (auto c : sample.getFullPathName())
            peer->handleKeyPress (juce::KeyPress (0, juce::ModifierKeys(), c));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

        require (runMessageLoopUntil ([&answer] { return answer.has_value(); }), "the dialog answers");
        // The size is tested first, so element 0 is read only when it exists. The message is built
        // even when the check passes, which is why it handles an empty answer too.
        require (answer->size() == 1 && answer->getReference (0).getLocalFile() == sample,
                 "with the typed file: " +
                     (answer->isEmpty() ? juce::String ("none") : answer->getReference (0).toString (false)));
        require (chooser.getDialog() == nullptr, "and closes");
    }

    checksPassed();
}
} // namespace

class SampleChooserOnScreen : public OnVirtualDisplay
{
};

TEST_F (SampleChooserOnScreen, APathTypedIntoTheFileFieldAnswersTheDialog)
{
    runOnDisplay (typedPathAnswersTheDialog);
}
