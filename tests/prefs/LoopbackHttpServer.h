/*
 * Runs a small HTTP server on a kernel-chosen loopback port for tests, serving one connection at a
 * time on a worker thread. The constructor binds, reads the port back and starts the worker. For
 * each connection the worker reads up to the blank line ending the headers, records the first
 * request line and bumps the count, then either writes the configured reply and closes, or keeps
 * the socket open when never-answer is set. The test thread may change the reply and read results
 * while the worker runs: the mutex guards the reply and the request line, and atomics carry the
 * flags and count.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A one-thread HTTP/1.1 server on 127.0.0.1 for tests: answers every request with one
// configured reply, or accepts and then never answers.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer()
    {
        listenFd = socket (AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // sin_port stays zero from the value-initialisation, so bind takes any free port and
        // getsockname below reads back which one.
        bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        listen (listenFd, 8);
        worker = std::thread ([this] { run(); });
    }

    ~LoopbackHttpServer()
    {
        // Both poll loops wake every 10 ms and test stop, so join returns soon after this even
        // while a request is half read.
        stop = true;
        worker.join();
        // heldOpen is written only by the worker, and join has ended it, so the destructor reads
        // it without the mutex.
        for (int fd : heldOpen)
            close (fd);
        close (listenFd);
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string (port); }

    void setReply (int status, std::string body)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        replyStatus = status;
        replyBody = std::move (body);
    }

    void setNeverAnswer (bool never) { neverAnswer = never; }

    // Counts requests whose headers were read, answered or not; the count rises before the reply
    // is written.
    int requestCount() const { return requests; }

    std::string lastRequestLine() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLine;
    }

    // Polls every 2 ms rather than waiting on a signal; true once count is reached, false after
    // timeoutMs, and at once true for a count of zero.
    bool waitForRequests (int count, int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (requests < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return requests >= count;
    }

private:
    void run()
    {
        while (! stop)
        {
            pollfd p { listenFd, POLLIN, 0 };
            // A 10 ms poll keeps accept from blocking, so the loop notices stop.
            if (poll (&p, 1, 10) <= 0)
                continue;

            const int fd = accept (listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;

            const auto request = readRequest (fd);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // With no CRLF, find gives npos and substr keeps all the data, e.g. an empty line
                // when the client closed before sending anything.
                requestLine = request.substr (0, request.find ("\r\n"));
            }
            ++requests;

            // The socket is never written to, so the client waits until it gives up or is
            // cancelled; it is closed only in the destructor.
            if (neverAnswer)
            {
                heldOpen.push_back (fd);
                continue;
            }

            std::string reply;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // Built under the lock so a concurrent setReply cannot mix one call's status with
                // another's body; Content-Length counts the body's bytes.
                reply = "HTTP/1.1 " + std::to_string (replyStatus) + " Status\r\nContent-Type: text/plain\r\n"
                        "Content-Length: " + std::to_string (replyBody.size()) + "\r\nConnection: close\r\n\r\n" + replyBody;
            }
            (void) ! write (fd, reply.data(), reply.size());
            // Shutting the write side first marks the end of the response before the descriptor
            // goes.
            shutdown (fd, SHUT_WR);
            close (fd);
        }
    }

    std::string readRequest (int fd)
    {
        std::string data;
        char buffer[1024];
        // Request bodies are never read; the loop also ends on stop, end of stream or a read
        // error, returning whatever arrived.
        while (data.find ("\r\n\r\n") == std::string::npos && ! stop)
        {
            pollfd p { fd, POLLIN, 0 };
            if (poll (&p, 1, 10) <= 0)
                continue;
            const auto n = read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            data.append (buffer, (size_t) n);
        }
        return data;
    }

    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stop { false };
    std::atomic<bool> neverAnswer { false };
    std::atomic<int> requests { 0 };
    mutable std::mutex mutex;
    // Until setReply is called, requests get status 200 with an empty body.
    int replyStatus = 200;
    std::string replyBody;
    std::string requestLine;
    std::vector<int> heldOpen;   // worker thread, then the destructor
    std::thread worker;
};
