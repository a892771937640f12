// The entry of the web application: picks loading, signed-in or sign-in from the session.
import { StrictMode, Suspense, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { AuthProvider, useAuth } from '../service/session';
import { LoginScreen } from './SignInScreen';
import { Home } from './Home';
import { UpdateBanner, whenIdle } from './lazyScreens';
import { useTrayAndWindowIntegration } from '../desktop/useTrayAndWindowIntegration';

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
      void import('../desktop/updateManager').then(({ updateManager }) => {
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
  if (phase === 'loading') content = <div>불러오는 중…</div>;
  else if (phase === 'ready' && token && profile) content = (
      // Keyed by member: signing in as someone else never shows the previous member's rooms.
      <Home key={profile.user_id} profile={profile} token={token} onSessionExpired={(t) => void expireSession(t)} />
    );
  else content = <LoginScreen />;

  return (
    <div className="qb-shell">
      {updatesOn && (
        <Suspense fallback={null}>
          <UpdateBanner />
        </Suspense>
      )}
      {content}
    </div>
  );
}

function cancelDefault(event: Event) {
  event.preventDefault();
}

/** Starts the app in the page: files dropped on the window are never opened by the web view. */
export function mountApp(doc: Document = document): void {
  doc.addEventListener('dragover', cancelDefault);
  doc.addEventListener('drop', cancelDefault);
  const container = doc.getElementById('root');
  if (!container) throw new Error('no #root element');
  createRoot(container).render(
    <StrictMode>
      <AuthProvider>
        <App />
      </AuthProvider>
    </StrictMode>,
  );
}
