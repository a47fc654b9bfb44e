/*
 * Hashes bytes with SHA-256 on a worker thread. `add` gathers bytes into a 1 MiB filling block,
 * and `hand_over` swaps a full one into the hashing block for the worker, which updates the digest
 * and then passes the block to the sink. `mutex_` and `changed_` guard `block_waiting_` and
 * `quitting_`. `restart`, `finish` and `hand_over` first wait until no block is waiting, so the
 * caller's thread and the worker never use the digest or the hashing block at the same time.
 * `finish` hashes the partial last block on the caller's thread and reads out the hexadecimal
 * digest.
 */
#include "download/sha256_hasher.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "download/crypto_library.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

constexpr std::size_t block_bytes = 1 << 20;

struct ContextFreer {
    void operator()(EVP_MD_CTX* context) const { crypto_library()->context_free(context); }
};

}  // namespace

struct Sha256Hasher::Digest {
    const CryptoLibrary* crypto = crypto_library();
    std::unique_ptr<EVP_MD_CTX, ContextFreer> context{crypto ? crypto->context_new() : nullptr};
    bool sound = false;

    // `sound` stays false when the library or the context is missing; every later update is then
    // skipped, and `hex` gives empty text.
    void start() { sound = context && crypto->init(context.get(), crypto->sha256(), nullptr) == 1; }
    void update(std::string_view bytes) {
        if (sound && !bytes.empty())
            sound = crypto->update(context.get(), bytes.data(), bytes.size()) == 1;
    }
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
        unsigned int length = 0;
        // `sound` is cleared once final has run, because the context needs init again before
        // further use; `finish` does that through `start`.
        if (!sound || crypto->final(context.get(), value.data(), &length) != 1) return {};
        sound = false;
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
            text += digits[value[i] >> 4];
            text += digits[value[i] & 0xF];
        }
        return text;
    }
};

Sha256Hasher::Sha256Hasher() : digest_(std::make_unique<Digest>()) {
    digest_->start();
    filling_.reserve(block_bytes);
    worker_ = std::thread([this] { hash_loop(); });
}

Sha256Hasher::~Sha256Hasher() {
    {
        const std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void Sha256Hasher::hash_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A block still waiting when `quitting_` is set is left unhashed, because the destructor
        // wants no result.
        changed_.wait(lock, [this] { return block_waiting_ || quitting_; });
        if (quitting_) return;
        lock.unlock();
        // Only this thread touches the digest and the block while one is waiting.
        digest_->update(hashing_);
        if (sink_) sink_(hashing_);
        lock.lock();
        // Clearing the flag under the lock and then notifying releases `wait_idle` in `hand_over`,
        // `restart` or `finish`.
        block_waiting_ = false;
        changed_.notify_all();
    }
}

void Sha256Hasher::wait_idle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !block_waiting_; });
}

void Sha256Hasher::hand_over() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    // Swapping instead of copying gives the worker the full block and hands the old hashing buffer
    // back to be filled.
    hashing_.swap(filling_);
    filling_.clear();
    // The sink may have swapped in a buffer of another size.
    filling_.reserve(block_bytes);
    block_waiting_ = true;
    lock.unlock();
    changed_.notify_all();
}

void Sha256Hasher::restart() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    filling_.clear();
    digest_->start();
}

void Sha256Hasher::add(std::string_view bytes) {
    while (!bytes.empty()) {
        // Example: with 1,048,000 bytes already filling and 1,000 added, 576 complete the block,
        // which is handed over, and the other 424 start the next block.
        const std::size_t room = block_bytes - filling_.size();
        const std::size_t taken = std::min(room, bytes.size());
        filling_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (filling_.size() == block_bytes) hand_over();
    }
}

std::string Sha256Hasher::finish() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    // The partial block is hashed here under the lock while the worker is idle, so the sink sees
    // the last block on this thread, after all the earlier ones.
    digest_->update(filling_);
    if (sink_) sink_(filling_);
    filling_.clear();
    std::string hex = digest_->hex();
    // Restarting here lets the same hasher take another run of bytes without a call to `restart`.
    digest_->start();
    return hex;
}

std::string file_sha256(const std::string& gbk_path) {
    std::ifstream in(text::to_utf8(gbk_path), std::ios::binary);
    if (!in) return {};
    Sha256Hasher hasher;
    std::string block(block_bytes, '\0');
    // The last read sets eof with a short count; that remainder is still added, and `bad()`
    // afterwards tells a read error apart from the end of the file.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        hasher.add(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return {};
    return hasher.finish();
}

}  // namespace lorevane::download
