// What a screen shows when its chunk did not arrive (network cut, a build replaced under the
// page): a notice with a retry, over whatever is behind, instead of an empty window.
import { Component, useId, type JSX, type ReactNode } from 'react';

/** A screen's code that could not be fetched; other errors pass the boundary by. */
export class ChunkLoadError extends Error {
  constructor(cause: unknown) {
    super('screen chunk did not load', { cause });
    this.name = 'ChunkLoadError';
  }
}

interface BoundaryProps {
  onRetry: () => void;
  onClose?: () => void;
  children: ReactNode;
}

interface BoundaryState {
  error: unknown;
  hidden: boolean;
}

export class ScreenLoadBoundary extends Component<BoundaryProps, BoundaryState> {
  override state: BoundaryState = { error: null, hidden: false };

  static getDerivedStateFromError(error: unknown): Partial<BoundaryState> {
    return { error };
  }

  override render(): ReactNode {
    const { error, hidden } = this.state;
    if (error === null) return this.props.children;
    if (!(error instanceof ChunkLoadError)) throw error;
    if (hidden) return null;
    const close = this.props.onClose ?? (() => this.setState({ hidden: true }));
    return <LoadFailure onRetry={this.props.onRetry} onClose={close} />;
  }
}

function LoadFailure({ onRetry, onClose }: { onRetry: () => void; onClose: () => void }): JSX.Element {
  const id = useId();
  return (
    <div className="qb-dialog-backdrop">
      <div className="qb-dialog" role="alertdialog" aria-modal="true" aria-labelledby={`${id}-t`} aria-describedby={`${id}-d`}>
        <h2 className="qb-dialog__title" id={`${id}-t`}>
          화면을 불러오지 못했어요
        </h2>
        <p className="qb-dialog__desc" id={`${id}-d`}>
          인터넷 연결을 확인하고 다시 시도해주세요.
        </p>
        <div className="qb-dialog__actions">
          <button type="button" className="qb-dialog__cancel" onClick={onClose}>
            닫기
          </button>
          <button type="button" className="qb-dialog__submit qb-dialog__submit--go" onClick={onRetry} autoFocus>
            다시 시도
          </button>
        </div>
      </div>
    </div>
  );
}
