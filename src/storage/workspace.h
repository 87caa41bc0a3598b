#pragma once

#include <memory>
#include <string>
#include <vector>

// A running program's own folder (mode 0700) under the user's state folder,
// held by an advisory lock for as long as the process lives. Its temporary
// stores and document journals live there, so the next start can tell the
// folder of a program that died by the lock nobody holds, and recover or
// remove what it left.
class Workspace {
public:
    // A new workspace under root, made there under a name no search looks
    // at and renamed into view only once locked. Null when it cannot be made.
    static std::unique_ptr<Workspace> create(const std::string& root);
    // A clean exit leaves nothing behind: the folder goes with what is in it.
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& folder() const { return folder_; }

private:
    Workspace(std::string folder, int lock) : folder_(std::move(folder)), lock_(lock) {}
    std::string folder_;
    int lock_;
};

// $XDG_STATE_HOME/Ostrevan/workspaces, or ~/.local/state/Ostrevan/workspaces
// when that is not set to an absolute path.
std::string workspacesRoot();

// The folder of a program that died, held under our own lock while we look
// at it, so that no other start takes it at the same time.
class AbandonedWorkspace {
public:
    AbandonedWorkspace(std::string folder, int lock) : folder_(std::move(folder)), lock_(lock) {}
    AbandonedWorkspace(AbandonedWorkspace&& other) noexcept;
    AbandonedWorkspace& operator=(AbandonedWorkspace&&) = delete;
    ~AbandonedWorkspace();

    const std::string& folder() const { return folder_; }
    // Deletes the folder and everything in it.
    void remove();

private:
    std::string folder_;
    int lock_;
};

// Workspaces under root whose lock can be taken: their programs are gone.
std::vector<AbandonedWorkspace> findAbandonedWorkspaces(const std::string& root);

// Deletes a folder and what is in it without following links; false when
// something stayed.
bool removeFolderTree(const std::string& folder);
