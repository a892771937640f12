// The entry of the web application: picks loading, signed-in or sign-in from the session.
import { StrictMode, Suspense, useEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { AuthProvider, useAuth } from '../../service/session';
import type { BootToken } from '../../service/session';
import { tokenStore } from '../../service/sessionTokenStore';
import { START_SHELL_ID, StartShell } from './StartShell';
import { LoginScreen } from '../signIn/SignInScreen';
import { Home } from '../home/Home';
import { onDemand, whenIdle } from '../common/onDemand';
import { useTrayAndWindowIntegration } from '../../desktop/useTrayAndWindowIntegration';

const UpdateBanner = onDemand(() => import('../update/UpdateBanner').then((m) => m.UpdateBanner));

export function App() {
  const { phase, profile, token, expireSession } = useAuth();
  useTrayAndWindowIntegration();
  // Once for the page, when it is idle after the first screen: the launch check, then one every
  // six hours; the banner comes with it.
  const [updatesOn, setUpdatesOn] = useState(false);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    const cancel = whenIdle(() => {
      void import('../../desktop/updateManager').then(({ updateManager }) => {
        if (gone) return;
        stop = updateManager.start();
        setUpdatesOn(true);
      });
    });
    return () => {
      gone = true;
      cancel();
      stop?.();
    };
  }, []);

  let content;
  if (phase === 'loading') content = <StartShell />;
  else if (phase === 'ready' && token && profile) content = (
      // Keyed by member: signing in as someone else never shows the previous member's rooms.
      <Home key={profile.user_id} profile={profile} token={token} onSessionExpired={(t) => void expireSession(t)} />
    );
  else content = <LoginScreen />;

  return (
    // The one landmark: every screen, overlay and notice of the app lies inside it.
    <main className="qb-shell">
      {updatesOn && (
        <Suspense fallback={null}>
          <UpdateBanner />
        </Suspense>
      )}
      {content}
    </main>
  );
}

function cancelDefault(event: Event) {
  event.preventDefault();
}

/**
 * Starts the app in the page: files dropped on the window are never opened by the web view.
 * The page comes with the signed-out screen in #root and the neutral start shell over it; the
 * stored token is read first, so the first render is already the screen that stays.
 */
export async function mountApp(doc: Document = document): Promise<void> {
  doc.addEventListener('dragover', cancelDefault);
  doc.addEventListener('drop', cancelDefault);
  const container = doc.getElementById('root');
  if (!container) throw new Error('no #root element');
  const boot: BootToken = await tokenStore.load().then(
    (token) => ({ token: token || null }),
    () => ({ failed: true }) as const,
  );
  const tree = (
    <StrictMode>
      <AuthProvider boot={boot}>
        <App />
      </AuthProvider>
    </StrictMode>
  );
  const startShell = doc.getElementById(START_SHELL_ID);
  const signedOut = 'token' in boot && boot.token === null;
  if (signedOut && container.querySelector(':scope > .qb-shell > .qb-login')) {
    // The page already shows this screen once the start shell is gone; React takes it as it is.
    startShell?.remove();
    hydrateRoot(container, tree);
    return;
  }
  container.replaceChildren();
  const root = createRoot(container);
  flushSync(() => root.render(tree));
  startShell?.remove();
}
