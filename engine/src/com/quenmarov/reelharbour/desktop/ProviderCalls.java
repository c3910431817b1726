package com.quenmarov.reelharbour.desktop;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CancellationException;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Runs provider code on worker threads under a deadline that ends before the back end's
 * 35-second limit on engine requests, so a slow provider is answered with a failure the back
 * end can show instead of a dropped connection.
 */
final class ProviderCalls {
    static final long DEADLINE_MILLIS = 32_000;

    /** Work that may throw anything; its failure becomes the request's failure. */
    interface Work<T> {
        T run() throws Exception;
    }

    /** A request failure with the HTTP status and the plain-text message to answer. */
    static final class Failure extends Exception {
        final int status;

        Failure(int status, String message) {
            super(message);
            this.status = status;
        }
    }

    private final ExecutorService workers = Executors.newCachedThreadPool(new java.util.concurrent.ThreadFactory() {
        private final AtomicInteger count = new AtomicInteger();

        @Override
        public Thread newThread(Runnable task) {
            Thread thread = new Thread(task, "provider-" + count.incrementAndGet());
            thread.setDaemon(true);
            return thread;
        }
    });

    /** Runs {@code work} and waits for it until the deadline. */
    <T> T call(String what, Work<T> work) throws Failure {
        return await(what, workers.submit(work::run), System.currentTimeMillis() + DEADLINE_MILLIS);
    }

    /** Starts every piece of work at once; answers their futures in the order given. */
    <T> List<Future<T>> startAll(List<Work<T>> work) {
        List<Future<T>> futures = new ArrayList<>();
        for (Work<T> piece : work) futures.add(workers.submit(piece::run));
        return futures;
    }

    static <T> T await(String what, Future<T> future, long deadlineMillis) throws Failure {
        try {
            long left = Math.max(0, deadlineMillis - System.currentTimeMillis());
            return future.get(left, TimeUnit.MILLISECONDS);
        } catch (TimeoutException e) {
            future.cancel(true);
            throw new Failure(504, what + " timed out after " + (DEADLINE_MILLIS / 1000) + " seconds");
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof Failure failure) throw failure;
            throw new Failure(500, Log.describe(cause));
        } catch (CancellationException e) {
            throw new Failure(500, what + " was cancelled");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            future.cancel(true);
            throw new Failure(500, what + " was interrupted");
        }
    }
}
