/*
 * Plays the accessibility service from memory, answering questions about trust, processes, windows
 * and attributes. openWindow flattens a tree of nodes into m_nodes, keyed by process and
 * slash-separated path, then lets m_observers announce the window. An element is only a pid and
 * such a path, and the empty path stands for the application itself. Reads look the path up afresh
 * through read and node, so an element whose window or process has ended yields an error instead
 * of old data. setProcesses and setBanners compare the new list with the current one, so what
 * stays in the list keeps its windows.
 */
#include "Platform/Simulated/SimulatedAccessibility.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/AccessibilityTreeParser.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>

namespace {

QString role() { return QStringLiteral("AXRole"); }
QString childrenAttribute() { return QStringLiteral("AXChildren"); }
QString windowsAttribute() { return QStringLiteral("AXWindows"); }

SimulatedAccessibility::Node leaf(const QString &roleName, const QString &attribute, const QString &text)
{
    SimulatedAccessibility::Node node;
    node.attributes.insert(role(), roleName);
    node.attributes.insert(attribute, text);
    return node;
}

} // namespace

// The list starts with the notification service alone, so bannerProcess finds a target for
// openWindow before setProcesses has been called.
SimulatedAccessibility::SimulatedAccessibility(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_processes{notificationService()},
      m_observers(scheduler)
{
}

SimulatedAccessibility::~SimulatedAccessibility() = default;

// The pid is the same on every call. A list given to setProcesses that includes this process again
// therefore counts as the same application, and its windows stay open.
SimulatedAccessibility::Process SimulatedAccessibility::notificationService()
{
    Process process;
    process.pid = 391;
    process.bundleIdentifier = QStringLiteral("com.apple.notificationcenterui");
    process.executablePath = QStringLiteral(
        "/System/Library/CoreServices/NotificationCenter.app/Contents/MacOS/NotificationCenter");
    return process;
}

// Counts a prompt even when trust is already held. The first call returns false even if the answer
// is to grant, because trust is set by a posted task; callers have to ask again later.
bool SimulatedAccessibility::requestTrust()
{
    ++m_promptCount;
    if (m_trusted)
        return true;
    // The user answers the prompt later; the call itself only shows it.
    if (m_promptAnswer == PromptAnswer::grant) {
        // The answer is taken when the prompt is shown, so changing it afterwards does not recall
        // a grant already posted. The guarded pointer covers the service being destroyed before
        // the task runs.
        m_scheduler.post([self = QPointer<SimulatedAccessibility>(this)] {
            if (self)
                self->m_trusted = true;
        });
    }
    return false;
}

// Terminated processes are listed too, with their flag set; callers have to filter them.
QList<AccessibleApplication> SimulatedAccessibility::runningApplications() const
{
    QList<AccessibleApplication> applications;
    for (const Process &process : m_processes)
        applications.append({process.pid, process.bundleIdentifier, process.executablePath, process.terminated});
    return applications;
}

// The result points into m_processes, so it must not be kept across setProcesses. A terminated
// entry counts as absent, which makes reads of its elements fail.
const SimulatedAccessibility::Process *SimulatedAccessibility::runningProcess(qint32 pid) const
{
    const auto found = std::find_if(m_processes.cbegin(), m_processes.cend(),
                                    [pid](const Process &p) { return p.pid == pid && !p.terminated; });
    return found == m_processes.cend() ? nullptr : &*found;
}

// Takes the first process in list order that has not terminated, whatever its bundle identifier,
// so the order given to setProcesses decides where banners open.
std::optional<qint32> SimulatedAccessibility::bannerProcess() const
{
    for (const Process &process : m_processes) {
        if (!process.terminated)
            return process.pid;
    }
    return std::nullopt;
}

void SimulatedAccessibility::setProcesses(const QList<Process> &processes)
{
    // Only live pids are compared, so an entry that stays in the list but is now marked terminated
    // counts as ended. Going from 391 and 500 to 391 and 600 ends 500 and launches 600.
    QSet<qint32> before;
    for (const Process &process : std::as_const(m_processes)) {
        if (!process.terminated)
            before.insert(process.pid);
    }
    m_processes = processes;
    QSet<qint32> after;
    for (const Process &process : std::as_const(m_processes)) {
        if (!process.terminated)
            after.insert(process.pid);
    }
    bool ended = false;
    for (const qint32 pid : std::as_const(before)) {
        if (!after.contains(pid)) {
            removeWindowsOf(pid);
            ended = true;
        }
    }
    // The signals follow the update of the list and the removal of windows, so a directly
    // connected slot sees the final state. Each goes out at most once per call, however many
    // applications changed.
    if (ended)
        Q_EMIT applicationTerminated();
    if (!(after - before).isEmpty())
        Q_EMIT applicationLaunched();
}

SimulatedAccessibility::ObserverCreation SimulatedAccessibility::createObserver(qint32 pid, Callback callback)
{
    // The configured error comes before the process check, so it is returned even for a pid that
    // is not running.
    if (m_observerError)
        return {*m_observerError, nullptr};
    if (!runningProcess(pid))
        return {AccessibilityError::invalidElement, nullptr};
    return {AccessibilityError::success, m_observers.create(pid, std::move(callback))};
}

// Nests window, scroll area, banner group and texts. Stored as window w1, the group is w1/0/0, the
// title w1/0/0/0 and the body w1/0/0/1; the button follows at w1/0/0/2, or at w1/0/0/1 when the
// body is empty.
SimulatedAccessibility::Node SimulatedAccessibility::bannerWindow(const QString &title, const QString &body)
{
    Node banner;
    banner.attributes.insert(role(), QStringLiteral("AXGroup"));
    banner.attributes.insert(QStringLiteral("AXSubrole"), QStringLiteral("AXNotificationCenterBanner"));
    banner.children.append(leaf(QStringLiteral("AXStaticText"), QStringLiteral("AXValue"), title));
    if (!body.isEmpty())
        banner.children.append(leaf(QStringLiteral("AXStaticText"), QStringLiteral("AXValue"), body));
    // Its close button carries text of its own, which is not the banner's.
    banner.children.append(leaf(QStringLiteral("AXButton"), QStringLiteral("AXTitle"), QStringLiteral("Close")));

    Node scroll;
    scroll.attributes.insert(role(), QStringLiteral("AXScrollArea"));
    scroll.children.append(std::move(banner));
    Node window;
    window.attributes.insert(role(), QStringLiteral("AXWindow"));
    window.attributes.insert(QStringLiteral("AXTitle"), QStringLiteral("Notification Center"));
    window.children.append(std::move(scroll));
    return window;
}

// Stores a node and, by recursion, its descendants. A child's path is the parent's path plus its
// index, so the second child of w3/0 becomes w3/0/1, and the parent keeps only the child elements,
// not the nodes.
void SimulatedAccessibility::store(qint32 pid, const QString &path, const Node &node)
{
    StoredNode stored;
    stored.attributes = node.attributes;
    stored.error = node.error;
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        const QString childPath = path + QLatin1Char('/') + QString::number(i);
        stored.children.append({pid, childPath});
        store(pid, childPath, node.children.at(i));
    }
    // The process's table is looked up only after the recursion, which inserts into the same table
    // and could invalidate a reference taken earlier.
    m_nodes[pid].insert(path, std::move(stored));
}

std::optional<AccessibilityElement> SimulatedAccessibility::openWindow(const Node &window)
{
    const std::optional<qint32> pid = bannerProcess();
    if (!pid)
        return std::nullopt;
    // Paths are never reused, so an element of a closed window stays invalid.
    const QString path = QStringLiteral("w%1").arg(m_nextWindow++);
    // The tree is stored and listed before the announcement, so an observer that reads the element
    // it is handed finds it.
    store(*pid, path, window);
    m_windows.append({*pid, path});
    const AccessibilityElement element{*pid, path};
    m_observers.announce(*pid, element);
    return element;
}

void SimulatedAccessibility::closeWindow(const AccessibilityElement &window)
{
    const auto removed = m_windows.removeIf(
        [&window](const Window &w) { return w.pid == window.pid && w.path == window.path; });
    // Closing a window twice, or one that was never opened, changes nothing.
    if (removed == 0)
        return;
    QHash<QString, StoredNode> &nodes = m_nodes[window.pid];
    // The slash keeps other windows out of the match: closing w1 removes w1 and w1/0 but leaves
    // w10 alone.
    const QString prefix = window.path + QLatin1Char('/');
    nodes.removeIf([&](const QHash<QString, StoredNode>::iterator entry) {
        return entry.key() == window.path || entry.key().startsWith(prefix);
    });
    // A time-out set on the application element has an empty path, matches neither test and so
    // outlives the window.
    m_timeouts[window.pid].removeIf([&](const QHash<QString, double>::iterator entry) {
        return entry.key() == window.path || entry.key().startsWith(prefix);
    });
}

void SimulatedAccessibility::removeWindowsOf(qint32 pid)
{
    m_windows.removeIf([pid](const Window &w) { return w.pid == pid; });
    m_nodes.remove(pid);
    m_timeouts.remove(pid);
    // Banner entries go as well; otherwise setBanners would take them for still open and not show
    // the same banner again in a new process.
    m_banners.removeIf([pid](const auto &banner) { return banner.second.pid == pid; });
}

QList<AccessibilityElement> SimulatedAccessibility::windows(qint32 pid) const
{
    QList<AccessibilityElement> found;
    for (const Window &window : m_windows) {
        if (window.pid == pid)
            found.append({window.pid, window.path});
    }
    return found;
}

// Each match is taken out of the open list, so equal entries pair off one to one: two identical
// banners keep two windows, and asking for only one of them closes the other.
void SimulatedAccessibility::setBanners(const QList<std::pair<QJsonValue, Node>> &banners)
{
    QList<std::pair<QJsonValue, AccessibilityElement>> kept;
    QList<std::pair<QJsonValue, AccessibilityElement>> open = m_banners;
    QList<const std::pair<QJsonValue, Node> *> added;
    for (const auto &banner : banners) {
        const auto same = std::find_if(open.begin(), open.end(),
                                       [&banner](const auto &shown) { return shown.first == banner.first; });
        if (same != open.end()) {
            kept.append(*same);
            open.erase(same);
        } else {
            added.append(&banner);
        }
    }
    for (const auto &gone : std::as_const(open))
        closeWindow(gone.second);
    m_banners = kept;
    // Entries that found no running process are not recorded, so a later call with the same list
    // tries to open them again. The pointers refer to the caller's list and are used only within
    // this call.
    for (const auto *banner : std::as_const(added)) {
        if (const std::optional<AccessibilityElement> window = openWindow(banner->second))
            m_banners.append({banner->first, *window});
    }
}

// Sets *error on every path and returns null unless it is success. The result points into m_nodes
// and holds only until windows open or close.
const SimulatedAccessibility::StoredNode *SimulatedAccessibility::node(const AccessibilityElement &element,
                                                                       qint32 *error) const
{
    if (!runningProcess(element.pid)) {
        *error = AccessibilityError::invalidElement;
        return nullptr;
    }
    const auto nodes = m_nodes.constFind(element.pid);
    if (nodes == m_nodes.constEnd()) {
        *error = AccessibilityError::invalidElement;
        return nullptr;
    }
    const auto found = nodes->constFind(element.path);
    if (found == nodes->constEnd()) {
        *error = AccessibilityError::invalidElement;
        return nullptr;
    }
    // The configured error belongs to this element alone; its children are stored under their own
    // paths and can still be read.
    if (found->error) {
        *error = *found->error;
        return nullptr;
    }
    *error = AccessibilityError::success;
    return &*found;
}

AccessibilityReading SimulatedAccessibility::read(const AccessibilityElement &element, const QString &attribute)
{
    // Both copy methods pass through here, so failed reads count too. The hook runs before the
    // lookup, so a window it closes is already gone for this read.
    ++m_readCount;
    if (m_readHook)
        m_readHook();
    AccessibilityReading reading;
    if (element.path.isEmpty()) {
        // The application itself: its windows are its children.
        if (!runningProcess(element.pid)) {
            reading.error = AccessibilityError::invalidElement;
        } else if (attribute == windowsAttribute() || attribute == childrenAttribute()) {
            reading.error = AccessibilityError::success;
            reading.elements = windows(element.pid);
        } else if (attribute == role()) {
            reading.error = AccessibilityError::success;
            reading.text = QStringLiteral("AXApplication");
        } else {
            reading.error = AccessibilityError::attributeUnsupported;
        }
        return reading;
    }
    const StoredNode *found = node(element, &reading.error);
    if (!found)
        return reading;
    // Children come from the stored tree, not from the attribute map, so an element without
    // children gives success with an empty list.
    if (attribute == childrenAttribute()) {
        reading.elements = found->children;
        return reading;
    }
    const auto value = found->attributes.constFind(attribute);
    if (value == found->attributes.constEnd()) {
        reading.error = AccessibilityError::attributeUnsupported;
        return reading;
    }
    // A value that is not text still reads as success but leaves the text unset, which differs
    // from an attribute that is missing.
    if (value->isString())
        reading.text = value->toString();
    return reading;
}

AccessibilityReading SimulatedAccessibility::copyAttributeValue(const AccessibilityElement &element,
                                                                const QString &attribute)
{
    return read(element, attribute);
}

AccessibilityReading SimulatedAccessibility::copyAttributeValues(const AccessibilityElement &element,
                                                                 const QString &attribute, int index, int maxCount)
{
    AccessibilityReading reading = read(element, attribute);
    if (reading.error != AccessibilityError::success)
        return reading;
    // A text attribute has no list to slice and fails here. Negative counts must be stopped as
    // well, since mid takes a length of -1 to mean the whole rest.
    if (!reading.elements || index < 0 || maxCount < 0) {
        reading.error = AccessibilityError::failure;
        reading.text.reset();
        reading.elements.reset();
        return reading;
    }
    // The slice is cut to what exists: with three children, index 1 and count 5 give the last two,
    // and an index past the end gives an empty list.
    reading.elements = reading.elements->mid(index, maxCount);
    return reading;
}

// *pid is written only on success. An element with a configured error returns that error here too,
// although its pid is known.
qint32 SimulatedAccessibility::processIdentifier(const AccessibilityElement &element, qint32 *pid) const
{
    qint32 error = AccessibilityError::success;
    if (!element.path.isEmpty() && !node(element, &error))
        return error;
    if (element.path.isEmpty() && !runningProcess(element.pid))
        return AccessibilityError::invalidElement;
    *pid = element.pid;
    return AccessibilityError::success;
}

// The value is only recorded for messagingTimeout; reads do not consult it. Nothing is stored for
// a process that is not running.
void SimulatedAccessibility::setMessagingTimeout(const AccessibilityElement &element, double seconds)
{
    if (runningProcess(element.pid))
        m_timeouts[element.pid].insert(element.path, seconds);
}

std::optional<double> SimulatedAccessibility::messagingTimeout(const AccessibilityElement &element) const
{
    const auto process = m_timeouts.constFind(element.pid);
    if (process == m_timeouts.constEnd())
        return std::nullopt;
    const auto found = process->constFind(element.path);
    if (found == process->constEnd())
        return std::nullopt;
    return *found;
}

bool SimulatedAccessibility::parseNode(const QJsonValue &value, Node *out, QString *error, QStringList *unknownKeys,
                                       const QString &where)
{
    return AccessibilityTreeParser::parseNode(value, out, error, unknownKeys, where);
}
