// The browser photo item and the one-photo source: what an item answers, the source's lists,
// counts, timer and notifications through its simulated load, and who keeps whom alive.

#include "MockPhotoSource.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The table test appends an item's letter to this string and to the small one, so item A gets a
// URL ending in "JPGA" and no two lettered items share a URL.
const std::string kURL = "documents://pictures/IMG_0001.JPG";
const std::string kSmallURL = "documents://pictures/.MISC/IMG_0001.THM";

// Records the notifications it gets, and what the source said at that moment.
class Recorder : public NSObject, public LoadStartedObserver, public LoadFinishedObserver, public LoadFailedObserver {
public:
    void loadStarted(LoadableModel& model) override { note("started", model); }
    void loadFinished(LoadableModel& model) override { note("finished", model); }
    void loadFailed(LoadableModel& model, const std::shared_ptr<LoadError>& error) override
    {
        // The log keeps a failure with an error object apart from one without. The table's failing
        // cases expect plain "failed", so they also prove that the simulated failure passes a null
        // error.
        note(error ? "failed(error)" : "failed", model);
    }

    // The three vectors grow together in note(), so entry i of each describes the same
    // notification.
    std::vector<std::string> log;
    std::vector<bool> loadingWhenTold;
    std::vector<bool> loadedWhenTold;

private:
    // Asks the model for its state during the callback itself, because a query made after the call
    // returns could no longer show whether the source notified before or after changing its state.
    void note(const std::string& what, LoadableModel& model)
    {
        log.push_back(what);
        loadingWhenTold.push_back(model.isLoading());
        loadedWhenTold.push_back(model.isLoaded());
    }
};

// Puts one space between words and none at the ends, so {"started", "finished"} gives "started
// finished" and an empty log gives "", the form in which the table writes its expected
// notifications.
std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

// ---- MockPhoto ----

TEST(MockPhoto, StartsUnplacedWithoutCaptionAndAnswersEachVersionWithItsStoredString)
{
    const auto photo = MockPhoto::initWithURL(kURL, kSmallURL, CGSizeMake(2048, 1536));
    EXPECT_FALSE(photo->caption());
    // A new item reports the largest 32-bit value until a source places it; the table test checks
    // the same state through PhotoItem::unplacedIndex.
    EXPECT_EQ(photo->index(), 2147483647);
    EXPECT_EQ(photo->photoSource(), nullptr);
    EXPECT_EQ(photo->size(), CGSizeMake(2048, 1536));

    // The browser tells the large version by identity: versions 1 and 2 are one stored string.
    const std::string* large = photo->urlForVersion(PhotoVersion::Large);
    // An assertion that ends the test on failure, since the next line dereferences the pointer.
    // The same holds for the small and thumbnail versions below.
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(*large, kURL);
    // Both sides are pointers, so this compares addresses and not text: an equal string stored
    // separately would fail.
    EXPECT_EQ(photo->urlForVersion(PhotoVersion::Medium), large);
    EXPECT_EQ(photo->urlForVersion(PhotoVersion::Large), large) << "the same object on every call";
    ASSERT_NE(photo->urlForVersion(PhotoVersion::Small), nullptr);
    EXPECT_EQ(*photo->urlForVersion(PhotoVersion::Small), kSmallURL);
    ASSERT_NE(photo->urlForVersion(PhotoVersion::Thumbnail), nullptr);
    EXPECT_EQ(*photo->urlForVersion(PhotoVersion::Thumbnail), kSmallURL);
    // Values next to the four versions and far from them must all give null, so that an unknown
    // version never falls through to one of the stored strings.
    for (const int32_t other : { 0, 5, -1, 2147483647 })
        EXPECT_EQ(photo->urlForVersion(static_cast<PhotoVersion>(other)), nullptr) << "version " << other;

    const auto captioned = MockPhoto::initWithURL(kURL, kSmallURL, CGSizeZero, "By the lake");
    EXPECT_EQ(captioned->caption(), "By the lake");
}

TEST(MockPhoto, MissingURLsGiveNoVersions)
{
    // Large and medium depend on the first URL, small and thumbnail on the second. A missing URL
    // therefore silences its own pair only, and gives a null pointer, not a pointer to an empty
    // string.
    const auto noLarge = MockPhoto::initWithURL(std::nullopt, kSmallURL, CGSizeZero);
    EXPECT_EQ(noLarge->urlForVersion(PhotoVersion::Large), nullptr);
    EXPECT_EQ(noLarge->urlForVersion(PhotoVersion::Medium), nullptr);
    EXPECT_NE(noLarge->urlForVersion(PhotoVersion::Small), nullptr);

    const auto noSmall = MockPhoto::initWithURL(kURL, std::nullopt, CGSizeZero);
    EXPECT_EQ(noSmall->urlForVersion(PhotoVersion::Small), nullptr);
    EXPECT_EQ(noSmall->urlForVersion(PhotoVersion::Thumbnail), nullptr);
}

TEST(MockPhoto, ItsSourceReferenceNeitherKeepsTheSourceNorDangles)
{
    auto photo = MockPhoto::initWithURL(kURL, kSmallURL, CGSizeZero);
    auto source = MockPhotoSource::init();
    std::weak_ptr<MockPhotoSource> watch = source;
    photo->setPhotoSource(source);
    // The pointer returned here is a temporary that dies with the statement. Kept in a variable,
    // it would hold the source alive and the expiry check below would fail.
    EXPECT_EQ(photo->photoSource(), source);

    source.reset();
    EXPECT_TRUE(watch.expired()) << "the item does not extend its source's life";
    EXPECT_EQ(photo->photoSource(), nullptr) << "the reference lapses with the source";
}

// ---- MockPhotoSource: the state table ----

namespace {

// One case: a source made with the type and lists (items named by letters, "_" a null element,
// none for no list), a recorder registered, then the steps run:
//   "load<bits>" or "load<bits>+" (with the load-more flag), "wait<seconds>", "cancel", "ready".
// Expected: the current list (none while dropped), the pending list, the counts and flags, the
// notifications, and each named item's index (-1: still unplaced and without a source).
struct SourceCase {
    // Becomes the suffix of the test's name through the generator at the end of the table, so it
    // must be unique there and usable as an identifier.
    const char* name;
    // Bits that combine: 1 holds back the completion at creation, 2 leaves pending photos out of
    // the count, 4 makes completions fail. For example 1 | 4 waits for a load and then fails it.
    int32_t type;
    std::optional<std::string> photos;
    std::optional<std::string> photos2;
    std::vector<std::string> steps;

    // An empty string and no value differ: "" is a list that exists with nothing in it, no value
    // means there is no list at all. A source waiting for its first load has "", and a started
    // load turns that into no value.
    std::optional<std::string> current;
    std::optional<std::string> pending;
    // Current and pending lengths added together, placeholders included: "A" with "BC" pending
    // gives 3. With type bit 2 only the current list counts, so a waiting "P" gives 0.
    int32_t count;
    // The current list's length minus one, whatever is pending: "A_B" gives 2, and an empty or
    // dropped list gives -1.
    int32_t highest;
    // In each case this is true exactly when a current list is expected, even an empty one. It
    // therefore says nothing about whether photos have arrived.
    bool loaded;
    bool loading;
    std::string notifications;
    // Each letter used here must occur in one of the two lists, because the test looks items up
    // with at(), which throws for an unknown key.
    std::map<char, int32_t> indexes;
};

class SourceStates : public ::testing::TestWithParam<SourceCase> { };

// Turns a list back into the letters of the table, with '_' for a null element, so a mismatch
// prints readably. An item that the test did not create makes names.at() throw.
std::string describe(
    const std::optional<std::vector<std::shared_ptr<PhotoItem>>>& list, const std::map<const PhotoItem*, char>& names)
{
    if (!list)
        return "<none>";
    std::string text;
    for (const auto& item : *list)
        text += item ? names.at(item.get()) : '_';
    return text;
}

} // namespace

TEST_P(SourceStates, FollowTheLoad)
{
    const SourceCase& c = GetParam();
    TestClock clock;

    // Holds a strong reference to every item until the test ends. This keeps the raw pointers used
    // as keys in names valid, and lets an item be examined after the source has dropped it, as
    // "ReloadEmptiesTheList" does with P.
    std::map<char, std::shared_ptr<MockPhoto>> items;
    std::map<const PhotoItem*, char> names;
    auto makeList = [&](const std::optional<std::string>& letters) -> MockPhotoSource::PhotoList {
        if (!letters)
            return nullptr;
        auto list = std::make_shared<std::vector<std::shared_ptr<PhotoItem>>>();
        for (const char name : *letters) {
            if (name == '_') {
                list->push_back(nullptr);
                continue;
            }
            // Indexing the map creates a null entry for a new letter, which the next lines fill. A
            // letter that is repeated, in one list or across both, stands for the same item.
            auto& item = items[name];
            if (!item) {
                item = MockPhoto::initWithURL(kURL + name, kSmallURL + name, CGSizeMake(2048, 1536));
                names[item.get()] = name;
            }
            list->push_back(item);
        }
        return list;
    };

    auto source = MockPhotoSource::initWithType(c.type, "IMG_0001.JPG", makeList(c.photos), makeList(c.photos2));
    auto recorder = std::make_shared<Recorder>();
    // Registration can only follow creation, so a completion that runs while the source is being
    // made leaves no trace in the log; the type 0 cases expect empty notifications for that
    // reason.
    source->observers().push_back(recorder->weakSelf());

    for (const std::string& step : c.steps) {
        if (step.starts_with("load")) {
            const bool more = step.ends_with("+");
            // The number parser stops at the first character that is not a digit, so "load7+"
            // passes 7 as the policy and the plus sign only sets the flag.
            source->load(std::stoi(step.substr(4)), more);
        } else if (step.starts_with("wait")) {
            clock.advance(std::stod(step.substr(4)));
        } else if (step == "cancel") {
            source->cancel();
        } else if (step == "ready") {
            source->fakeLoadReady();
        } else {
            // Ends the test at once, so a misspelt step cannot pass as a step without effect.
            FAIL() << "unknown step " << step;
        }
    }

    EXPECT_EQ(describe(source->photos(), names), c.current.value_or("<none>"));
    const auto& pending = source->pendingPhotos();
    // The pending list is a shared pointer while the current one is an optional vector, so it is
    // copied into an optional to go through the same describe().
    EXPECT_EQ(describe(pending ? std::optional(*pending) : std::nullopt, names), c.pending.value_or("<none>"));
    EXPECT_EQ(source->numberOfPhotos(), c.count);
    EXPECT_EQ(source->highestAvailableIndex(), c.highest);
    EXPECT_EQ(source->isLoaded(), c.loaded);
    EXPECT_EQ(source->isLoading(), c.loading);
    EXPECT_FALSE(source->isOutdated());
    EXPECT_EQ(join(recorder->log), c.notifications);

    // The photo at each index is the current list's element there; nothing outside it.
    const int32_t length = source->photos() ? static_cast<int32_t>(source->photos()->size()) : 0;
    // Runs one step past both ends, so "A_B" is asked for -1 to 3. Index 1 also expects null
    // there, because the element itself is a placeholder.
    for (int32_t i = -1; i <= length; ++i) {
        const auto expected = i >= 0 && i < length ? (*source->photos())[static_cast<size_t>(i)] : nullptr;
        EXPECT_EQ(source->photoAtIndex(i), expected) << "photo at " << i;
    }
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus sign is applied.
    EXPECT_EQ(source->photoAtIndex(-2147483647 - 1), nullptr);

    for (const auto& [name, index] : c.indexes) {
        const auto& item = items.at(name);
        // The table's -1 is only a marker; the item itself reports unplacedIndex, never -1.
        if (index < 0) {
            EXPECT_EQ(item->index(), PhotoItem::unplacedIndex) << name;
            EXPECT_EQ(item->photoSource(), nullptr) << name;
        } else {
            EXPECT_EQ(item->index(), index) << name;
            EXPECT_EQ(item->photoSource(), source) << name;
        }
    }
}

// Read a row as type, lists, steps, then the expected state. In
// "SecondListLoadedReplacesTheFirst", A is current and BC pending, and the load moves BC in: the
// count falls from 3 to 2, the highest index rises from 0 to 1, and B and C are numbered 0 and 1.
// The restart cases show that the wait runs from the latest request: 1.5 seconds, a new request
// and 1 more second still leave it loading. Placeholders survive the move from pending to current,
// and go only when a completion finds nothing pending.
INSTANTIATE_TEST_SUITE_P(MockPhotoSource, SourceStates,
    ::testing::Values(
        // The map screen's source: type 1, [P], no second list.
        SourceCase {
            "MapScreenSourceWaits", 1, "P", std::nullopt, {}, "", "P", 1, -1, true, false, "", { { 'P', -1 } } },
        SourceCase { "MapScreenSourceLoading", 1, "P", std::nullopt, { "load7+" }, std::nullopt, "P", 1, -1, false,
            true, "started", { { 'P', -1 } } },
        SourceCase { "StillLoadingJustBeforeTwoSeconds", 1, "P", std::nullopt, { "load7+", "wait1.99" }, std::nullopt,
            "P", 1, -1, false, true, "started", { { 'P', -1 } } },
        SourceCase { "LoadedTwoSecondsAfterTheRequest", 1, "P", std::nullopt, { "load7+", "wait2.0" }, "P",
            std::nullopt, 1, 0, true, false, "started finished", { { 'P', 0 } } },
        SourceCase { "LoadMoreFlagHasNoEffect", 1, "P", std::nullopt, { "load4", "wait2" }, "P", std::nullopt, 1, 0,
            true, false, "started finished", { { 'P', 0 } } },
        // Requests without the network bit are ignored.
        SourceCase { "MemoryOnlyRequestIgnored", 1, "P", std::nullopt, { "load1+", "load2", "load3", "wait3" }, "", "P",
            1, -1, true, false, "", { { 'P', -1 } } },
        // A load completed at creation: type flag 1 clear and no second list.
        SourceCase { "TypeZeroLoadsAtCreation", 0, "A_B", std::nullopt, {}, "A_B", std::nullopt, 3, 2, true, false, "",
            { { 'A', 0 }, { 'B', 2 } } },
        SourceCase {
            "TypeZeroWithoutPhotos", 0, std::nullopt, std::nullopt, {}, "", std::nullopt, 0, -1, true, false, "", {} },
        // Type flag 4: every completion fails and changes no list.
        SourceCase { "FailingLoad", 1 | 4, "P", std::nullopt, { "load7+", "wait2" }, std::nullopt, "P", 1, -1, false,
            false, "started failed", { { 'P', -1 } } },
        SourceCase { "FailingLoadFailsAgain", 1 | 4, "P", std::nullopt, { "load7+", "wait2", "load7+", "wait2" },
            std::nullopt, "P", 1, -1, false, false, "started failed started failed", { { 'P', -1 } } },
        SourceCase {
            "FailingCompletionAtCreation", 4, "P", std::nullopt, {}, "", "P", 1, -1, true, false, "", { { 'P', -1 } } },
        // Type flag 2: the pending photos do not count.
        SourceCase { "CountWithoutPendingBeforeLoad", 1 | 2, "P", std::nullopt, {}, "", "P", 0, -1, true, false, "",
            { { 'P', -1 } } },
        SourceCase { "CountWithoutPendingAfterLoad", 1 | 2, "P", std::nullopt, { "load7+", "wait2" }, "P", std::nullopt,
            1, 0, true, false, "started finished", { { 'P', 0 } } },
        // A second list: photos at once, photos2 pending; no completion at creation either way.
        SourceCase { "SecondListWaits", 1, "A", "BC", {}, "A", "BC", 3, 0, true, false, "",
            { { 'A', 0 }, { 'B', -1 }, { 'C', -1 } } },
        SourceCase { "SecondListWaitsWhateverTheType", 0, "A", "BC", {}, "A", "BC", 3, 0, true, false, "",
            { { 'A', 0 }, { 'B', -1 } } },
        SourceCase { "SecondListLoadedReplacesTheFirst", 1, "A", "BC", { "load7+", "wait2" }, "BC", std::nullopt, 2, 1,
            true, false, "started finished", { { 'B', 0 }, { 'C', 1 } } },
        SourceCase { "SecondListWithoutFirst", 1, std::nullopt, "B", {}, std::nullopt, "B", 1, -1, false, false, "",
            { { 'B', -1 } } },
        // cancel: stops the pending load silently; the photos stay pending.
        SourceCase { "CancelledLoad", 1, "P", std::nullopt, { "load7+", "wait1", "cancel", "wait5" }, std::nullopt, "P",
            1, -1, false, false, "started", { { 'P', -1 } } },
        SourceCase { "LoadAfterCancelStartsOver", 1, "P", std::nullopt, { "load7+", "cancel", "load7+", "wait2" }, "P",
            std::nullopt, 1, 0, true, false, "started started finished", { { 'P', 0 } } },
        SourceCase { "CancelWithoutLoadChangesNothing", 1, "P", std::nullopt, { "cancel" }, "", "P", 1, -1, true, false,
            "", { { 'P', -1 } } },
        // A request while a load is pending starts the two seconds over.
        SourceCase { "SecondRequestRestartsTheWait", 1, "P", std::nullopt, { "load7+", "wait1.5", "load7+", "wait1" },
            std::nullopt, "P", 1, -1, false, true, "started started", { { 'P', -1 } } },
        SourceCase { "SecondRequestCompletesOnce", 1, "P", std::nullopt, { "load7+", "wait1.5", "load7+", "wait2" },
            "P", std::nullopt, 1, 0, true, false, "started started finished", { { 'P', 0 } } },
        // A new load of a loaded source finds nothing left to move in.
        SourceCase { "ReloadEmptiesTheList", 1, "P", std::nullopt, { "load7+", "wait2", "load7+", "wait2" }, "",
            std::nullopt, 0, -1, true, false, "started finished started finished", { { 'P', 0 } } },
        // The completion run again: placeholders go, the rest are numbered from 0 again.
        SourceCase { "CompletionAgainDropsPlaceholders", 0, "A_B", std::nullopt, { "ready" }, "AB", std::nullopt, 2, 1,
            true, false, "finished", { { 'A', 0 }, { 'B', 1 } } },
        SourceCase { "PendingPlaceholdersMoveIn", 1, "_A", std::nullopt, { "load7+", "wait2" }, "_A", std::nullopt, 2,
            1, true, false, "started finished", { { 'A', 1 } } }),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// ---- MockPhotoSource: beyond the table ----

TEST(MockPhotoSource, InitIsTypeZeroWithNothing)
{
    const auto source = MockPhotoSource::init();
    EXPECT_EQ(source->type(), 0);
    EXPECT_FALSE(source->title());
    // With type 0 and no second list the completion has already run at creation, which leaves an
    // empty list and not a missing one, hence loaded with zero photos.
    EXPECT_TRUE(source->isLoaded());
    EXPECT_FALSE(source->pendingPhotos());
    EXPECT_EQ(source->numberOfPhotos(), 0);
    EXPECT_EQ(source->highestAvailableIndex(), -1);
}

TEST(MockPhotoSource, KeepsThePendingListItWasGivenAndNotifiesOnlyOnceTheStateIsFinal)
{
    TestClock clock;
    const auto photo = MockPhoto::initWithURL(kURL, kSmallURL, CGSizeMake(2048, 1536));
    const MockPhotoSource::PhotoList list = std::make_shared<const std::vector<std::shared_ptr<PhotoItem>>>(
        std::vector<std::shared_ptr<PhotoItem>> { photo });
    auto source = MockPhotoSource::initWithType(1, "IMG_0001.JPG", list, nullptr);
    // Compares the two shared pointers by address; a copy with equal contents would fail.
    EXPECT_EQ(source->pendingPhotos(), list) << "the very list, shared, not a copy";
    EXPECT_EQ(source->title(), "IMG_0001.JPG");
    // Has to stand before the first observers() call below, so that it sees the source as creation
    // left it.
    EXPECT_FALSE(source->hasObserverList()) << "the source never makes the list itself";

    auto recorder = std::make_shared<Recorder>();
    source->observers().push_back(recorder->weakSelf());
    source->load(CachePolicy::Any, true);
    clock.advance(MockPhotoSource::fakeLoadSeconds);

    // Load started comes before the list is dropped; load finished after everything is in place.
    ASSERT_EQ(recorder->log, (std::vector<std::string> { "started", "finished" }));
    // At "started" the source still has its initial empty list and so counts as loaded; at
    // "finished" the new list is already in place. Dropping the list before notifying would turn
    // the first value to false.
    EXPECT_EQ(recorder->loadedWhenTold, (std::vector<bool> { true, true }));
    // Neither callback sees a load in progress: the first comes before the source counts as
    // loading, the second after it has stopped. An observer cannot rely on isLoading() inside
    // loadStarted.
    EXPECT_EQ(recorder->loadingWhenTold, (std::vector<bool> { false, false }));
}

TEST(MockPhotoSource, AnAbandonedSourceLivesUntilItsLoadCompletesUnobserved)
{
    TestClock clock;
    // Weak references, so that watching the source and its photo does not prolong their lives; the
    // only strong ones in the test end with the inner block.
    std::weak_ptr<MockPhotoSource> watchSource;
    std::weak_ptr<PhotoItem> watchPhoto;
    auto recorder = std::make_shared<Recorder>();
    {
        auto photo = MockPhoto::initWithURL(kURL, kSmallURL, CGSizeMake(2048, 1536));
        watchPhoto = photo;
        auto source = MockPhotoSource::initWithType(1, "IMG_0001.JPG",
            std::make_shared<const std::vector<std::shared_ptr<PhotoItem>>>(
                std::vector<std::shared_ptr<PhotoItem>> { photo }),
            nullptr);
        watchSource = source;
        source->observers().push_back(recorder->weakSelf());
        // The load must start before the observer leaves, which is why the log ends up with
        // "started" and nothing more.
        source->load(CachePolicy::Any, true);
        // The observer leaves, as a browser does in its teardown, and every holder lets go.
        source->removeObserver(recorder->weakSelf());
    }
    EXPECT_FALSE(watchSource.expired()) << "the pending timer holds the source";
    EXPECT_FALSE(watchPhoto.expired());

    // Stops just short of the two seconds; the further 0.1 then reaches them, which ties the
    // release to the completion and not to an earlier moment.
    clock.advance(1.9);
    EXPECT_FALSE(watchSource.expired());
    clock.advance(0.1);
    EXPECT_TRUE(watchSource.expired()) << "freed once its completion has run";
    // The source's list was the last holder of the photo, so the photo goes with it.
    EXPECT_TRUE(watchPhoto.expired());
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "started" })) << "the completion told nobody";
}

TEST(MockPhotoSource, TeardownLeavesTheObserversAlone)
{
    auto recorder = std::make_shared<Recorder>();
    auto source = MockPhotoSource::init();
    source->observers().push_back(recorder->weakSelf());
    source.reset();
    // One owner, the local variable, shows that registering through weakSelf() took no lasting
    // ownership and that the source's end left none behind.
    EXPECT_EQ(recorder.use_count(), 1);
    EXPECT_TRUE(recorder->log.empty());
}
